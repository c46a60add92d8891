/*
 * Painting helpers on a QPainter, used by the owner-drawn controls. They copy the parent's
 * background under a see-through control, load PNG resources into pictures, and draw pictures
 * through TGdiPlusPicture. They also build a rounded-rectangle path, fill shapes with a solid,
 * translucent or gradient brush, stroke outlines and lines, and draw single-line text elided at a
 * word. The helpers that set pens, brushes or fonts save and restore the painter around their work
 * and switch antialiasing off, so their settings do not leak to the caller and edges fall on whole
 * pixels.
 */
#include "drawing.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QWidget>

void CopyParentBackground(QPainter& DC, QWidget* Control) {
    // Without a control or a parent, nothing is drawn and DC is left untouched.
    if (!Control || !Control->parentWidget())
        return;
    QWidget* Parent = Control->parentWidget();
    QImage Bmp(Parent->size(), QImage::Format_ARGB32_Premultiplied);
    // The fill gives every pixel the parent's background colour first, so areas the parent does
    // not paint are not left transparent.
    Bmp.fill(Parent->palette().color(Parent->backgroundRole()));
    // The parent erases and paints itself (not its children) into the bitmap.
    Parent->render(&Bmp, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    // geometry() is in parent coordinates, so G picks the part of the parent's bitmap that lies
    // behind the control. That part is drawn at the control's own origin.
    const QRect G = Control->geometry();
    DC.save();
    // Source mode replaces the buffer's pixels, alpha included, instead of blending onto the
    // transparent buffer.
    DC.setCompositionMode(QPainter::CompositionMode_Source);
    DC.drawImage(QPoint(0, 0), Bmp, G);
    DC.restore();
}

void LoadPngResource(TPicture& Picture, const QString& Name) {
    const QByteArray Bytes = LoadResourceBytes(Name);
    // An empty or missing resource leaves the picture as it was.
    if (Bytes.isEmpty())
        return;
    QImage Img;
    Img.loadFromData(Bytes, "PNG");
    Picture.SetGraphic(Img);
}

void GdipDrawPicture(QPainter& DC, const TRect& Rect, const TPicture& Picture,
                     TDrawPictureStyle Style) {
    TGdiPlusPicture P(Picture);
    P.DrawRect(DC, Rect, Style);
}

void GdipDrawResPicture(QPainter& DC, const TRect& Rect, const QString& ResName,
                        TDrawPictureStyle Style) {
    TGdiPlusPicture P(ResName, QStringLiteral("PNG"));
    P.DrawRect(DC, Rect, Style);
}

void GdipDrawPictureIndex(QPainter& DC, const TRect& Rect, const TPicture& Picture, int Index,
                          int Count) {
    TGdiPlusPicture P(Picture);
    P.DrawIndex(DC, Rect, Index, Count);
}

// d is the corner diameter. For 0,0,100,40 with d = 4, the corner squares sit at x 0 and 95 and at
// y 0 and 35, so the path spans 0 to 99 by 0 to 39. That is one pixel in, the same as the plain
// rectangle below.
QPainterPath GdipRoundRectPath(const QRectF& Rect, int d) {
    // Angles as the y-down world counts them (clockwise); the path API counts
    // them the other way round, hence the signs.
    qreal X = Rect.x(), Y = Rect.y(), W = Rect.width(), H = Rect.height();
    QPainterPath Path;
    Path.setFillRule(Qt::OddEvenFill);
    // Corners of less than two pixels have no arc to show (a zero-sized arc
    // leaves Qt an empty path): the shape is the plain rectangle the arcs
    // would have spanned.
    if (d < 2) {
        if (W > 1 && H > 1)
            Path.addRect(QRectF(X, Y, W - 1, H - 1));
        return Path;
    }
    QRectF Sq(X, Y, d, d);
    Path.arcMoveTo(Sq, -180);
    Path.arcTo(Sq, -180, -90);
    // At d = 20 the three later corners use 21-pixel squares and W and H shrink by one, so the
    // outer edge stays at W − 1. With W = 100, the square moves to x 78 and ends at 99.
    if (d == 20) {
        Sq.setSize(QSizeF(21, 21));
        W -= 1;
        H -= 1;
    }
    Sq.translate(W - d - 1, 0);
    Path.arcTo(Sq, -270, -90);
    Sq.translate(0, H - d - 1);
    Path.arcTo(Sq, 0, -90);
    Sq.translate(-(W - d - 1), 0);
    Path.arcTo(Sq, -90, -90);
    Path.closeSubpath();
    return Path;
}

namespace {

QRectF ToRectF(const TRect& R) {
    return QRectF(R.Left, R.Top, R.Width(), R.Height());
}

QPen SolidPen(TColor Color, qreal Width) {
    QPen Pen(ToQColor(Color));
    Pen.setWidthF(Width);
    // Flat caps end lines exactly at their endpoints, and miter joins keep rectangle corners
    // square.
    Pen.setCapStyle(Qt::FlatCap);
    Pen.setJoinStyle(Qt::MiterJoin);
    return Pen;
}

} // namespace

void GdipFillShapeAlpha(QPainter& DC, const TRect& Rect, quint8 Shape, TColor Color, int Alpha) {
    const QBrush Brush(ToQColor(Color, Alpha));
    DC.save();
    DC.setRenderHint(QPainter::Antialiasing, false);
    switch (Shape) {
    case shape_Rect:
        DC.fillRect(ToRectF(Rect), Brush);
        break;
    case shape_RoundRect: {
        // The corner is a tenth of the smaller side. An 80×30 rectangle gets d = 3, while a
        // 15-pixel-high one gets d = 1 and is filled as a plain rectangle.
        const int d = std::min(Rect.Width(), Rect.Height()) / 10;
        const QPainterPath Path = GdipRoundRectPath(ToRectF(Rect), d);
        DC.fillPath(Path, Brush);
        // Rounded fills always get an opaque one-pixel rim.
        DC.strokePath(Path, SolidPen(Color, 1.0));
        break;
    }
    case shape_Ellipse:
        DC.setPen(Qt::NoPen);
        DC.setBrush(Brush);
        DC.drawEllipse(ToRectF(Rect));
        break;
    default:
        break;
    }
    DC.restore();
}

void GdipFillShape(QPainter& DC, const TRect& Rect, quint8 Shape, TColor Color) {
    GdipFillShapeAlpha(DC, Rect, Shape, Color, 255);
}

void GdipFillGradient(QPainter& DC, const TRect& Rect, quint8 Shape, TColor StartColor,
                      TColor EndColor, TGradientStyle Style) {
    // With no gradient, the shape is filled solid in the start colour.
    if (Style == gs_NoGradient) {
        GdipFillShape(DC, Rect, Shape, StartColor);
        return;
    }
    const QRectF R = ToRectF(Rect);
    // Horizontal is the default: from the top-left to the top-right corner.
    QPointF To = R.topRight();
    if (Style == gs_Vertical)
        To = R.bottomLeft();
    else if (Style == gs_Incline) {
        // The diagonal gradient scales with the rectangle: its lines of equal
        // colour run parallel to the diagonal from bottom-left to top-right,
        // so those two corners take the middle colour whatever the shape.
        const qreal W = R.width(), H = R.height();
        const qreal Sq = W * W + H * H;
        // For W = 100 and H = 50: Sq = 12500, the factor is 0.8, and To = (40, 80). The
        // bottom-left corner (0, 50) then projects to 4000 / 8000 = 0.5, the middle colour. An
        // empty rectangle falls back to the bottom-right corner.
        To = Sq > 0 ? R.topLeft() + QPointF(H, W) * (2 * W * H / Sq) : R.bottomRight();
    }
    QLinearGradient G(R.topLeft(), To);
    G.setColorAt(0, ToQColor(StartColor));
    G.setColorAt(1, ToQColor(EndColor));
    const QBrush Brush(G);
    DC.save();
    DC.setRenderHint(QPainter::Antialiasing, false);
    switch (Shape) {
    case shape_Rect:
        DC.fillRect(R, Brush);
        break;
    case shape_RoundRect:
        // Here the corner comes from the width alone, and the rounded fill gets no rim stroke.
        DC.fillPath(GdipRoundRectPath(R, Rect.Width() / 10), Brush);
        break;
    case shape_Ellipse:
        DC.setPen(Qt::NoPen);
        DC.setBrush(Brush);
        DC.drawEllipse(R);
        break;
    default:
        break;
    }
    DC.restore();
}

void GdipDrawRect(QPainter& DC, const TRect& Rect, TColor Color, int PenWidth) {
    DC.save();
    DC.setRenderHint(QPainter::Antialiasing, false);
    DC.setPen(SolidPen(Color, PenWidth));
    DC.setBrush(Qt::NoBrush);
    DC.drawRect(ToRectF(Rect));
    DC.restore();
}

void GdipDrawRoundRect(QPainter& DC, const TRect& Rect, TColor Color, int PenWidth) {
    DC.save();
    DC.setRenderHint(QPainter::Antialiasing, false);
    const int d = std::min(Rect.Width(), Rect.Height()) / 10;
    // The outline follows the same corner rule as the rounded fill, so the two line up.
    DC.strokePath(GdipRoundRectPath(ToRectF(Rect), d), SolidPen(Color, PenWidth));
    DC.restore();
}

void GdipDrawLine(QPainter& DC, int x1, int y1, int x2, int y2, TColor Color, int PenWidth) {
    DC.save();
    DC.setRenderHint(QPainter::Antialiasing, false);
    DC.setPen(SolidPen(Color, PenWidth));
    DC.drawLine(QPointF(x1, y1), QPointF(x2, y2));
    DC.restore();
}

// Returns Text unchanged when it fits. With WordBoundary and "Save all files" cut to "Save all
// fi…", the letter after the cut is not a space, so the prefix backs off to "Save all" and the
// result is "Save all…".
QString ElideText(const QFontMetrics& Metrics, const QString& Text, int Width, bool WordBoundary) {
    if (Metrics.horizontalAdvance(Text) <= Width)
        return Text;
    const QString Ellipsis = QStringLiteral("…");
    QString Cut = Metrics.elidedText(Text, Qt::ElideRight, Width);
    // When Qt's result has no trailing ellipsis, there is no word to trim, and it is returned as
    // is.
    if (!WordBoundary || !Cut.endsWith(Ellipsis))
        return Cut;
    QString Prefix = Cut.left(Cut.size() - Ellipsis.size());
    // Back to the last space unless the cut already falls on one; texts
    // without spaces (Chinese) are cut between characters.
    if (Prefix.size() < Text.size() && !Text.at(Prefix.size()).isSpace()) {
        const int Space = Prefix.lastIndexOf(QLatin1Char(' '));
        // A space at index 0, or no space at all, keeps Qt's cut between characters.
        if (Space > 0)
            Prefix = Prefix.left(Space);
    }
    return Prefix.trimmed() + Ellipsis;
}

void GdipDrawText(QPainter& DC, const TRect& Rect, const QString& Text, int Alignment,
                  const TFont& Font) {
    int Points = Font.Size();
    if (TScreenMetrics::MainFormScaled())
        Points = Points * TScreenMetrics::PixelsPerInch() / 96;
    const QFont F = Font.ToQFont(Points, false);
    DC.save();
    DC.setFont(F);
    DC.setPen(ToQColor(Font.Color()));
    int Flags = Qt::AlignVCenter | Qt::TextSingleLine;
    // Alignment 1 is right, 2 is centre, and any other value is left.
    Flags |= Alignment == 1 ? Qt::AlignRight : Alignment == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
    const QString Shown = ElideText(QFontMetrics(F), Text, Rect.Width(), true);
    DC.drawText(ToRectF(Rect), Flags, Shown);
    DC.restore();
}

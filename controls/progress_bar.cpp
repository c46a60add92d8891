/*
 * Draws a two-image progress bar with a percentage label. Both the widget's paint event and
 * RenderImage go through PaintTo, so the off-screen image matches the screen. Changing either
 * picture or the position triggers an immediate repaint through the virtual Repaint.
 */
#include "progress_bar.h"

#include <QFontMetrics>
#include <algorithm>

TCustomImgProgressbar::TCustomImgProgressbar(QWidget* AOwner) : QWidget(AOwner) {
    FFont.SetName(QStringLiteral("微软雅黑"));
    resize(200, 30);
    // Any later change to either picture repaints the bar, including the resource loads just
    // below.
    FBackImg.OnChange = [this](TObject*) { Repaint(); };
    FBarImg.OnChange = [this](TObject*) { Repaint(); };
    LoadPngResource(FBarImg, QStringLiteral("RES_PROGRESS_BAR"));
    LoadPngResource(FBackImg, QStringLiteral("RES_PROGRESS_BG"));
}

void TCustomImgProgressbar::SetPosition(int Value) {
    if (Value == FPosition)
        return;
    FPosition = Value;
    Repaint();
    if (OnProgressChange)
        OnProgressChange(this);
}

void TCustomImgProgressbar::SetBackImg(const TPicture* Value) {
    FBackImg.Assign(Value);
    Repaint();
}

void TCustomImgProgressbar::SetBarImg(const TPicture* Value) {
    FBarImg.Assign(Value);
    Repaint();
}

QImage TCustomImgProgressbar::RenderImage() {
    QImage Buffer(size(), QImage::Format_ARGB32_Premultiplied);
    // A transparent start, so areas left unpainted by the pictures stay see-through in the
    // returned image.
    Buffer.fill(Qt::transparent);
    QPainter P(&Buffer);
    PaintTo(P);
    return Buffer;
}

void TCustomImgProgressbar::paintEvent(QPaintEvent* Event) {
    Q_UNUSED(Event);
    QPainter P(this);
    PaintTo(P);
}

void TCustomImgProgressbar::PaintTo(QPainter& DC) {
    const int W = width(), H = height();
    // An image wider than the control is squeezed to fit. Otherwise it is laid out in three parts,
    // keeping its end caps at their own width.
    if (FBackImg.HasGraphic())
        GdipDrawPicture(DC, TRect(0, 0, W, H), FBackImg,
                        FBackImg.Graphic().width() > W ? dps_Stretch : dps_Hor3Part);
    // At 5 % or less, neither the bar nor the text is drawn.
    if (FPosition <= 5 || !FBarImg.HasGraphic())
        return;
    // For example, a width of 200 at position 37 gives a bar 74 pixels long. A position above 100
    // draws a bar longer than the control.
    const int w = W * FPosition / 100;
    GdipDrawPicture(DC, TRect(0, 0, w, H), FBarImg,
                    FBarImg.Graphic().width() > w ? dps_Stretch : dps_Hor3Part);
    const QString Text = QString::number(FPosition) + u'%';
    const QFont Font = FFont.ToQFont(FFont.Size());
    // The box ends at the bar's end and is 30 pixels wide, or as wide as
    // the text where that is wider ("100%" at the smallest text size).
    const QFontMetrics Metrics(Font);
    const int BoxW =
        std::max({30, Metrics.horizontalAdvance(Text), Metrics.boundingRect(Text).right() + 1});
    // The offset moves the left and top edges only. With bar end 74, BoxW 30 and offset (2, 3),
    // the box spans x 46 to 74 and starts 3 pixels down.
    const QRect Box(w - BoxW + FTextOffset.X(), FTextOffset.Y(), BoxW - FTextOffset.X(),
                    H - FTextOffset.Y());
    DC.save();
    DC.setClipRect(Box);
    DC.setFont(Font);
    DC.setPen(ToQColor(FFont.Color()));
    DC.drawText(Box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, Text);
    DC.restore();
}

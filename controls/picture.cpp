/*
 * Wraps one raster image kept as 32-bit ARGB and draws it, or parts of it, into painter
 * rectangles. Every drawing method ends up in Piece, which maps a source rectangle of the image
 * onto a target rectangle and skips empty or inverted ones. DrawRect builds stretched, unscaled,
 * three-part and nine-part layouts from those pieces. DrawIndex and DrawIndexVertical pick one
 * frame of an image strip. DrawAndRotate changes the stored image for good, while DrawReplaceColor
 * works on a copy.
 */
#include "picture.h"

#include <QBuffer>
#include <QTransform>

TGdiPlusPicture::TGdiPlusPicture(const TPicture& APicture) : TGdiPlusPicture(APicture.Graphic()) {}

TGdiPlusPicture::TGdiPlusPicture(const QImage& AGraphic) {
    // A null graphic stays null and both sizes become 0, so the drawing methods later draw
    // nothing.
    FgpBmp = AGraphic.convertToFormat(QImage::Format_ARGB32);
    FWidth = FgpBmp.isNull() ? 0 : FgpBmp.width();
    FHeight = FgpBmp.isNull() ? 0 : FgpBmp.height();
}

TGdiPlusPicture::TGdiPlusPicture(const QString& ResName, const QString& ResType) {
    Q_UNUSED(ResType);
    Load(LoadResourceBytes(ResName));
}

void TGdiPlusPicture::Load(const QByteArray& Bytes) {
    // The raw bytes are kept in Fstm as well. Bytes that do not decode leave a null image with
    // sizes 0.
    Fstm = Bytes;
    QImage Img;
    Img.loadFromData(Fstm);
    FgpBmp = Img.isNull() ? QImage() : Img.convertToFormat(QImage::Format_ARGB32);
    FWidth = FgpBmp.isNull() ? 0 : FgpBmp.width();
    FHeight = FgpBmp.isNull() ? 0 : FgpBmp.height();
}

void TGdiPlusPicture::Piece(QPainter& P, int dx, int dy, int dw, int dh, int sx, int sy, int sw,
                            int sh) const {
    // Empty or inverted pieces have nothing to show.
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || FgpBmp.isNull())
        return;
    // Stretched pieces are interpolated smoothly, as the drawing library's
    // default mode does; a piece drawn at its own size is copied unchanged.
    P.save();
    // Smoothing is on only when the piece is scaled on either axis. The painter state is saved and
    // restored, so the hint does not leak to the caller.
    P.setRenderHint(QPainter::SmoothPixmapTransform, dw != sw || dh != sh);
    P.drawImage(QRectF(dx, dy, dw, dh), FgpBmp, QRectF(sx, sy, sw, sh));
    P.restore();
}

void TGdiPlusPicture::DrawRect(QPainter& Ahdc, const TRect& Arect, TDrawPictureStyle ADrawStyle) {
    if (FgpBmp.isNull() || FgpBmp.width() == 0)
        return;
    const int L = Arect.Left, T = Arect.Top, R = Arect.Right, B = Arect.Bottom;
    const int W = R - L, H = B - T;
    const int IW = FWidth, IH = FHeight;
    // The nine-part and three-part layouts cut the image into thirds. For a 30×30 image the edge
    // width and height are both 10.
    const int sw = IW / 3, sh = IH / 3;
    Ahdc.save();
    switch (ADrawStyle) {
    case dps_Stretch:
        Piece(Ahdc, L, T, W, H, 0, 0, IW, IH);
        break;
    case dps_Normal:
        Piece(Ahdc, L, T, IW, IH, 0, 0, IW, IH);
        break;
    case dps_Hor3Part:
        // Left and right ends keep their source width and are stretched only in height. The middle
        // piece fills what lies between them.
        Piece(Ahdc, L, T, sw, H, 0, 0, sw, IH);
        Piece(Ahdc, R - sw, T, sw, H, IW - sw, 0, sw, IH);
        Piece(Ahdc, L + sw, T, W - 2 * sw, H, sw, 0, sw, IH);
        break;
    case dps_ver3Part:
        // Top and bottom strips keep their source height across the full width. The middle strip
        // is stretched over the rest of the height.
        Piece(Ahdc, L, T, W, sh, 0, 0, IW, sh);
        Piece(Ahdc, L, B - sh, W, sh, 0, IH - sh, IW, sh);
        Piece(Ahdc, L, T + sh, W, H - 2 * sh, 0, sh, IW, sh);
        break;
    case dps_9Gong:
        // Corners keep their size, edges stretch along one axis and the centre stretches along
        // both. For example, a 30×30 image in a 100×40 rectangle gives 10×10 corners, a top edge
        // 80 wide taken from 10 source pixels, and a 80×20 centre. A rectangle smaller than the
        // image on either axis falls back to a plain stretch.
        if (W >= IW && H >= IH) {
            Piece(Ahdc, L, T, sw, sh, 0, 0, sw, sh);
            Piece(Ahdc, R - sw, T, sw, sh, IW - sw, 0, sw, sh);
            Piece(Ahdc, L + sw, T, W - 2 * sw, sh, sw, 0, IW - 2 * sw, sh);
            Piece(Ahdc, L, B - sh, sw, sh, 0, IH - sh, sw, sh);
            Piece(Ahdc, R - sw, B - sh, sw, sh, IW - sw, IH - sh, sw, sh);
            Piece(Ahdc, L + sw, B - sh, W - 2 * sw, sh, sw, IH - sh, IW - 2 * sw, sh);
            Piece(Ahdc, L, T + sh, sw, H - 2 * sh, 0, sh, sw, sh);
            Piece(Ahdc, R - sw, T + sh, sw, H - 2 * sh, IW - sw, sh, sw, sh);
            Piece(Ahdc, L + sw, T + sh, W - 2 * sw, H - 2 * sh, sw, sh, IW - 2 * sw, IH - 2 * sh);
        } else {
            Piece(Ahdc, L, T, W, H, 0, 0, IW, IH);
        }
        break;
    }
    Ahdc.restore();
}

void TGdiPlusPicture::DrawIndex(QPainter& Ahdc, const TRect& Arect, int AIndex, int ACount) {
    // Frame AIndex out of ACount equal slices across the width. With FWidth 40 and ACount 2, frame
    // 1 takes source x 20, width 20. Indices outside 0..ACount-1 draw nothing.
    if (ACount <= 0 || AIndex >= ACount || AIndex < 0)
        return;
    Ahdc.save();
    Piece(Ahdc, Arect.Left, Arect.Top, Arect.Width(), Arect.Height(), FWidth * AIndex / ACount, 0,
          FWidth / ACount, FHeight);
    Ahdc.restore();
}

void TGdiPlusPicture::DrawIndexVertical(QPainter& Ahdc, const TRect& Arect, int AIndex,
                                        int ACount) {
    if (ACount <= 0 || AIndex >= ACount || AIndex < 0)
        return;
    Ahdc.save();
    Piece(Ahdc, Arect.Left, Arect.Top, Arect.Width(), Arect.Height(), 0, FHeight * AIndex / ACount,
          FWidth, FHeight / ACount);
    Ahdc.restore();
}

void TGdiPlusPicture::DrawPart(QPainter& Ahdc, const TRect& Arect, int ax, int ay, int aw, int ah) {
    Ahdc.save();
    // The part is not checked against the image bounds. Only non-positive sizes are dropped, in
    // Piece.
    Piece(Ahdc, Arect.Left, Arect.Top, Arect.Width(), Arect.Height(), ax, ay, aw, ah);
    Ahdc.restore();
}

void TGdiPlusPicture::DrawAndRotate(QPainter& Ahdc, const TRect& Arect, TDrawRotateStyle Arotate) {
    if (FgpBmp.isNull() || FgpBmp.width() == 0)
        return;
    switch (Arotate) {
    case drs_None:
        break;
    case drs_90:
        // The turned image replaces FgpBmp, so every later call also sees it turned. The rotations
        // are about the origin, and Qt's transformed() re-centres the result.
        FgpBmp = FgpBmp.transformed(QTransform().rotate(90));
        break;
    case drs_180:
        FgpBmp = FgpBmp.transformed(QTransform().rotate(180));
        break;
    case drs_270:
        FgpBmp = FgpBmp.transformed(QTransform().rotate(270));
        break;
    case drs_HorFlip:
        // mirrored(false, true) swaps top and bottom rows. drs_VerFlip's mirrored(true, false)
        // swaps left and right columns.
        FgpBmp = FgpBmp.mirrored(false, true);
        break;
    case drs_VerFlip:
        FgpBmp = FgpBmp.mirrored(true, false);
        break;
    }
    Ahdc.save();
    // The source is the whole current image, whose size after a quarter turn has width and height
    // swapped.
    Piece(Ahdc, Arect.Left, Arect.Top, Arect.Width(), Arect.Height(), 0, 0, FgpBmp.width(),
          FgpBmp.height());
    Ahdc.restore();
}

void TGdiPlusPicture::DrawReplaceColor(QPainter& Ahdc, const TRect& Arect, TColor AoldCol,
                                       TColor AnewCol) {
    if (FgpBmp.isNull())
        return;
    // The plain TColor rule: red from the low byte, no system colour lookup.
    auto Argb = [](TColor C) {
        // For example, TColor 0x0000FF becomes opaque qRgb(0xFF, 0, 0).
        return qRgba(int(C & 0xFF), int((C >> 8) & 0xFF), int((C >> 16) & 0xFF), 255);
    };
    const QRgb Old = Argb(AoldCol), New = Argb(AnewCol);
    // The replacement is done on a copy; the stored image keeps its colours. A pixel matches only
    // when its alpha is also 255.
    QImage Img = FgpBmp;
    for (int y = 0; y < Img.height(); ++y) {
        // The image is always ARGB32 here, so each scan line is a row of QRgb values.
        auto* Line = reinterpret_cast<QRgb*>(Img.scanLine(y));
        for (int x = 0; x < Img.width(); ++x)
            if (Line[x] == Old)
                Line[x] = New;
    }
    Ahdc.save();
    if (Arect.Width() > 0 && Arect.Height() > 0 && FWidth > 0 && FHeight > 0)
        Ahdc.drawImage(QRectF(Arect.Left, Arect.Top, Arect.Width(), Arect.Height()), Img,
                       QRectF(0, 0, FWidth, FHeight));
    Ahdc.restore();
}

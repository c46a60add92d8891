// One raster image drawn into a rectangle of a painter in one of five
// layouts (stretched, three horizontal parts, three vertical parts, unscaled,
// nine-part grid), or as one frame of an image strip, a part, turned or
// mirrored, or with one colour replaced.
#pragma once

#include "graphics.h"

#include <QByteArray>
#include <QImage>
#include <QPainter>

enum TDrawPictureStyle {
    dps_Stretch = 0,
    dps_Hor3Part = 1,
    dps_ver3Part = 2,
    dps_Normal = 3,
    dps_9Gong = 4
};

enum TDrawRotateStyle {
    drs_None = 0,
    drs_90 = 1,
    drs_180 = 2,
    drs_270 = 3,
    drs_HorFlip = 4,
    drs_VerFlip = 5
};

class TGdiPlusPicture : public TObject {
  public:
    // From the graphic a picture holds.
    explicit TGdiPlusPicture(const TPicture& APicture);
    // From a raster image.
    explicit TGdiPlusPicture(const QImage& AGraphic);
    // From the program resource ResName (EResNotFound when there is none);
    // ResType is kept for the callers' sake: resources are found by name.
    TGdiPlusPicture(const QString& ResName, const QString& ResType);

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }

    void DrawRect(QPainter& Ahdc, const TRect& Arect, TDrawPictureStyle ADrawStyle);
    void DrawIndex(QPainter& Ahdc, const TRect& Arect, int AIndex, int ACount);
    void DrawIndexVertical(QPainter& Ahdc, const TRect& Arect, int AIndex, int ACount);
    void DrawPart(QPainter& Ahdc, const TRect& Arect, int ax, int ay, int aw, int ah);
    // Turns or mirrors the stored image (the change stays), then draws it
    // stretched into Arect.
    void DrawAndRotate(QPainter& Ahdc, const TRect& Arect, TDrawRotateStyle Arotate);
    // Draws with the pixels that are exactly the opaque AoldCol painted in
    // AnewCol (system colours are not resolved).
    void DrawReplaceColor(QPainter& Ahdc, const TRect& Arect, TColor AoldCol, TColor AnewCol);

  private:
    void Load(const QByteArray& Bytes);
    // Source (sx, sy, sw, sh) of the image stretched onto (dx, dy, dw, dh).
    void Piece(QPainter& P, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh) const;

    QByteArray Fstm;
    QImage FgpBmp;
    int FWidth = 0;
    int FHeight = 0;
};

// Shared pieces of the control set: colours as TColor values, rectangles with
// right and bottom edges, the screen metrics and the scaling rule, fonts in
// points mapped onto installed families, pictures and margins that report
// their changes, and PNG images by resource name.
#pragma once

#include "geometry.h"
#include "shared_types.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QRect>
#include <QString>
#include <functional>
#include <map>
#include <stdexcept>

// ---------------------------------------------------------------------------
// Colours: red in the low byte, then green, then blue. A value with 0xFF in the
// high byte names a system colour (its low byte is the index); clNone marks a
// colour that is not painted (the controls test for it).
using TColor = quint32;

constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clGray = 0x808080;

constexpr TColor clSystemColor = 0xFF000000;
constexpr TColor clScrollBar = clSystemColor | 0;
constexpr TColor clBackground = clSystemColor | 1;
constexpr TColor clActiveCaption = clSystemColor | 2;
constexpr TColor clInactiveCaption = clSystemColor | 3;
constexpr TColor clMenu = clSystemColor | 4;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowFrame = clSystemColor | 6;
constexpr TColor clMenuText = clSystemColor | 7;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clCaptionText = clSystemColor | 9;
constexpr TColor clActiveBorder = clSystemColor | 10;
constexpr TColor clInactiveBorder = clSystemColor | 11;
constexpr TColor clAppWorkSpace = clSystemColor | 12;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clBtnShadow = clSystemColor | 16;
constexpr TColor clGrayText = clSystemColor | 17;
constexpr TColor clBtnText = clSystemColor | 18;
constexpr TColor clInactiveCaptionText = clSystemColor | 19;
constexpr TColor clBtnHighlight = clSystemColor | 20;

// The RGB value of a colour: system colours come from one fixed table (the
// usual light desktop scheme) so that painted pixels are the same everywhere;
// other values are returned as they are (clNone included).
TColor ColorToRGB(TColor Color);

// The colour to paint with: system colours resolved, red from the low byte.
// clNone converts like any other value (the callers test it first).
QColor ToQColor(TColor Color, int Alpha = 255);

// ---------------------------------------------------------------------------
// Text alignment; the values are also the alignment codes of GdipDrawText.
enum TAlignment { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };

// ---------------------------------------------------------------------------
// Screen metrics and the scaling rule of the control set: sizes are pixels at
// 100 %, scaled (when the main form is Scaled) by PixelsPerInch / 100 in
// integer arithmetic. One place for the whole program; tests set it.
class TScreenMetrics {
  public:
    static int PixelsPerInch();
    static void SetPixelsPerInch(int Value);
    // Whether the application's main form is Scaled.
    static bool MainFormScaled();
    static void SetMainFormScaled(bool Value);
};

// V scaled by PixelsPerInch / 100 (whether or not the main form is Scaled).
int ScaleBy100(int V);
// ScaleBy100(V) when the main form is Scaled, else V.
int Scaled(int V);

// ---------------------------------------------------------------------------
// Errors of the component layer.
class EConvertError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};
class EListError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};
class EResNotFound : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The common root of the persistent option objects: Assign from an object of
// a class it does not know raises EConvertError.
class TPersistent : public TObject {
  public:
    virtual void Assign(const TPersistent* Source);
    virtual QString ClassName() const { return QStringLiteral("TPersistent"); }

  protected:
    void AssignError(const TPersistent* Source) const;
};

// A component that others may watch for its end (the free notification):
// while it is destroyed, each watcher still registered is told once. A
// watcher that goes first removes its watch.
class TComponent : public TObject {
  public:
    TComponent() = default;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;
    ~TComponent() override;
    // Returns the key that removes the watch.
    int FreeNotification(std::function<void(TComponent* AComponent)> Handler);
    void RemoveFreeNotification(int Key);

  private:
    std::map<int, std::function<void(TComponent*)>> FWatchers;
    int FNextKey = 0;
};

// ---------------------------------------------------------------------------
// The installed family that stands in for a font name the windows use
// ("微软雅黑", "Microsoft YaHei", "宋体", "Segoe UI", "Tahoma", ...).
QString MapFontFamily(const QString& Name);

// The smallest pixel size any text is drawn at (Chinese stays legible).
inline constexpr int KMinTextPixels = 12;

// A window font: the installed family that stands in for Name (Chinese from
// the CJK family), PixelSize pixels high (at least KMinTextPixels).
QFont MappedFont(const QString& Name, int PixelSize, bool Bold = false);

enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// A font in points, with a colour; reports changes.
class TFont : public TPersistent {
  public:
    TFont();
    QString Name() const { return FName; }
    void SetName(const QString& Value);
    int Size() const { return FSize; }
    void SetSize(int Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    int Style() const { return FStyle; }
    void SetStyle(int Value);

    void Assign(const TPersistent* Source) override;
    QString ClassName() const override { return QStringLiteral("TFont"); }

    // A QFont of the mapped family at PointSize points (Style applied when
    // WithStyle), sized in pixels by the screen's PixelsPerInch so that the
    // same text takes the same pixels on every paint device.
    QFont ToQFont(int PointSize, bool WithStyle = true) const;

    TNotifyEvent OnChange;

  private:
    void Changed();
    QString FName = QStringLiteral("Tahoma");
    int FSize = 8;
    TColor FColor = clWindowText;
    int FStyle = 0;
};

// Margins of a control (platform default 3 on every side); report changes.
class TMargins : public TPersistent {
  public:
    TMargins(int L = 3, int T = 3, int R = 3, int B = 3)
        : FLeft(L), FTop(T), FRight(R), FBottom(B) {}
    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Right() const { return FRight; }
    int Bottom() const { return FBottom; }
    void SetLeft(int V);
    void SetTop(int V);
    void SetRight(int V);
    void SetBottom(int V);
    void SetBounds(int L, int T, int R, int B);

    void Assign(const TPersistent* Source) override;
    QString ClassName() const override { return QStringLiteral("TMargins"); }

    TNotifyEvent OnChange;

  private:
    void Changed();
    int FLeft, FTop, FRight, FBottom;
};

// A picture: one raster image (possibly none), reporting changes.
class TPicture : public TPersistent {
  public:
    bool HasGraphic() const { return !FImage.isNull(); }
    const QImage& Graphic() const { return FImage; }
    void SetGraphic(const QImage& Image);
    void Clear() { SetGraphic(QImage()); }

    void Assign(const TPersistent* Source) override;
    QString ClassName() const override { return QStringLiteral("TPicture"); }

    TNotifyEvent OnChange;

  private:
    QImage FImage;
};

// ---------------------------------------------------------------------------
// The PNG resource ":/Name". Raises EResNotFound when there is none.
QByteArray LoadResourceBytes(const QString& Name);

// ---------------------------------------------------------------------------
// A list of images of one size, drawn by index.
class TImageList : public TObject {
  public:
    TImageList(int Width = 16, int Height = 16) : FWidth(Width), FHeight(Height) {}
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    int Count() const { return int(FImages.size()); }
    // Adds an image (scaled to the list's size when it differs); returns its index.
    int Add(const QImage& Image);
    // Draws image Index with its top-left corner at (X, Y); out of range draws nothing.
    void Draw(QPainter& DC, int X, int Y, int Index, bool Enabled = true) const;

  private:
    int FWidth, FHeight;
    QList<QImage> FImages;
};

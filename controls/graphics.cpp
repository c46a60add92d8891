/*
 * Implements the shared helpers declared in graphics.h. System colours resolve through a fixed
 * table into TColor's red-low layout. Process-wide screen metrics feed every scaling and font-size
 * calculation. Font names map to installed families, and point sizes become pixel sizes through
 * the stored PixelsPerInch, so SetPixelsPerInch must be called before painting if 96 is not
 * wanted. The option objects report each change through OnChange, and Assign from an unknown class
 * throws EConvertError.
 */
#include "graphics.h"

#include <QFile>
#include <QHash>

namespace {

// The light desktop scheme, as 0xRRGGBB, by system colour index.
constexpr quint32 SystemRgb[] = {
    0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
    0x000000, 0x000000, 0xB4B4B4, 0xF4F7FC, 0xABABAB, 0x0078D7, 0xFFFFFF, 0xF0F0F0,
    0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
    0xFFFFE1, 0x000000, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x3399FF, 0xF0F0F0,
};

// Read by PixelsPerInch, ScaleBy100 and ToQFont; stays 96 until SetPixelsPerInch changes it.
int GPixelsPerInch = 96;
// Makes Scaled apply ScaleBy100 until SetMainFormScaled(false) is called.
bool GMainFormScaled = true;

} // namespace

TColor ColorToRGB(TColor Color) {
    // Only a high byte of exactly 0xFF marks a system colour; clNone and clDefault have other high
    // bytes and come back unchanged.
    if ((Color & 0xFF000000u) != clSystemColor)
        return Color;
    const quint32 Index = Color & 0xFF;
    // An index past the table gives 0 (black) instead of reading outside it.
    if (Index >= std::size(SystemRgb))
        return 0;
    const quint32 Rgb = SystemRgb[Index];
    // The table holds 0xRRGGBB while TColor keeps red in the low byte, so the outer bytes swap: an
    // entry 0x112233 becomes 0x332211.
    return ((Rgb >> 16) & 0xFF) | (Rgb & 0xFF00) | ((Rgb & 0xFF) << 16);
}

QColor ToQColor(TColor Color, int Alpha) {
    const TColor C = ColorToRGB(Color);
    return QColor(int(C & 0xFF), int((C >> 8) & 0xFF), int((C >> 16) & 0xFF), Alpha);
}

int TScreenMetrics::PixelsPerInch() {
    return GPixelsPerInch;
}
void TScreenMetrics::SetPixelsPerInch(int Value) {
    GPixelsPerInch = Value;
}
bool TScreenMetrics::MainFormScaled() {
    return GMainFormScaled;
}
void TScreenMetrics::SetMainFormScaled(bool Value) {
    GMainFormScaled = Value;
}

// Integer division truncates: 20 at 96 pixels per inch gives 1920 / 100 = 19, and at 144 gives 28.
int ScaleBy100(int V) {
    return V * GPixelsPerInch / 100;
}
int Scaled(int V) {
    return GMainFormScaled ? ScaleBy100(V) : V;
}

// ---------------------------------------------------------------------------
void TPersistent::Assign(const TPersistent* Source) {
    // The base class knows no source class, so every Assign that reaches it throws.
    AssignError(Source);
}

void TPersistent::AssignError(const TPersistent* Source) const {
    // A null source is named nil in the message.
    const QString From = Source ? Source->ClassName() : QStringLiteral("nil");
    throw EConvertError(
        QStringLiteral("Cannot assign a %1 to a %2").arg(From, ClassName()).toStdString());
}

// ---------------------------------------------------------------------------
TComponent::~TComponent() {
    // Handlers may remove other watches: take the list out first.
    const auto Watchers = std::move(FWatchers);
    // The member is left as an empty live list, so a RemoveFreeNotification called by a handler
    // erases nothing and the loop over the local copy is unaffected.
    FWatchers.clear();
    // Handlers run once each, in ascending key order, which is their registration order.
    for (const auto& [Key, Handler] : Watchers)
        Handler(this);
}

int TComponent::FreeNotification(std::function<void(TComponent* AComponent)> Handler) {
    // Keys start at 1 and only grow, so a removed key is never handed out again.
    FWatchers.emplace(++FNextKey, std::move(Handler));
    return FNextKey;
}

void TComponent::RemoveFreeNotification(int Key) {
    // An unknown or already removed key erases nothing.
    FWatchers.erase(Key);
}

// ---------------------------------------------------------------------------
QString MapFontFamily(const QString& Name) {
    static const QHash<QString, QString> Map = {
        {QStringLiteral("微软雅黑"), QStringLiteral("Noto Sans CJK SC")},
        {QStringLiteral("Microsoft YaHei"), QStringLiteral("Noto Sans CJK SC")},
        {QStringLiteral("Microsoft YaHei UI"), QStringLiteral("Noto Sans CJK SC")},
        {QStringLiteral("黑体"), QStringLiteral("Noto Sans CJK SC")},
        {QStringLiteral("SimHei"), QStringLiteral("Noto Sans CJK SC")},
        {QStringLiteral("宋体"), QStringLiteral("Noto Serif CJK SC")},
        {QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC")},
        {QStringLiteral("新宋体"), QStringLiteral("Noto Serif CJK SC")},
        {QStringLiteral("NSimSun"), QStringLiteral("Noto Serif CJK SC")},
        {QStringLiteral("Segoe UI"), QStringLiteral("DejaVu Sans")},
        {QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")},
        {QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")},
        {QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans")},
        {QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans")},
        {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("DejaVu Sans")},
        {QStringLiteral("Times New Roman"), QStringLiteral("DejaVu Serif")},
        {QStringLiteral("Courier New"), QStringLiteral("DejaVu Sans Mono")},
        {QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono")},
    };
    // Names not in the map pass through unchanged, so any installed family can be named directly.
    return Map.value(Name, Name);
}

QFont MappedFont(const QString& Name, int PixelSize, bool Bold) {
    TFont T;
    T.SetName(Name);
    T.SetStyle(Bold ? fsBold : 0);
    // The point size of 1 is discarded because the pixel size set next overrides it; only the
    // family list and bold are kept.
    QFont F = T.ToQFont(1);
    F.setPixelSize(std::max(KMinTextPixels, PixelSize));
    // 黑体 is a heavier face than the regular CJK sans that stands in for it.
    if (!Bold && (Name == QStringLiteral("黑体") || Name == QStringLiteral("SimHei")))
        F.setWeight(QFont::Medium);
    return F;
}

TFont::TFont() = default;

void TFont::SetName(const QString& Value) {
    FName = Value;
    // Each setter reports a change even when the value is the same, unlike TMargins::SetBounds.
    Changed();
}
void TFont::SetSize(int Value) {
    FSize = Value;
    Changed();
}
void TFont::SetColor(TColor Value) {
    FColor = Value;
    Changed();
}
void TFont::SetStyle(int Value) {
    FStyle = Value;
    Changed();
}

void TFont::Assign(const TPersistent* Source) {
    if (auto* F = dynamic_cast<const TFont*>(Source)) {
        FName = F->FName;
        FSize = F->FSize;
        FColor = F->FColor;
        FStyle = F->FStyle;
        // All four fields produce one change report, and the target keeps its own OnChange
        // handler.
        Changed();
        return;
    }
    // A null source also lands here, since casting null gives null.
    AssignError(Source);
}

void TFont::Changed() {
    if (OnChange)
        OnChange(this);
}

QFont TFont::ToQFont(int PointSize, bool WithStyle) const {
    QFont F;
    // Chinese glyphs always come from the CJK family when the mapped Western
    // family has none.
    const QString Family = MapFontFamily(FName);
    QStringList Families{Family};
    // The CJK fallback is appended only when the mapped family is not already a CJK one.
    if (!Family.contains(QStringLiteral("CJK")))
        Families << QStringLiteral("Noto Sans CJK SC");
    F.setFamilies(Families);
    // Points to pixels as the screen does it: size x PixelsPerInch / 72, rounded.
    // Chinese glyphs below 12 pixels lose strokes: no text is drawn smaller.
    const int Pixels = (std::abs(PointSize) * TScreenMetrics::PixelsPerInch() + 36) / 72;
    F.setPixelSize(std::max(KMinTextPixels, Pixels));
    if (WithStyle) {
        F.setBold(FStyle & fsBold);
        F.setItalic(FStyle & fsItalic);
        F.setUnderline(FStyle & fsUnderline);
        F.setStrikeOut(FStyle & fsStrikeOut);
    }
    F.setHintingPreference(QFont::PreferFullHinting);
    return F;
}

// ---------------------------------------------------------------------------
void TMargins::SetLeft(int V) {
    SetBounds(V, FTop, FRight, FBottom);
}
void TMargins::SetTop(int V) {
    SetBounds(FLeft, V, FRight, FBottom);
}
void TMargins::SetRight(int V) {
    SetBounds(FLeft, FTop, V, FBottom);
}
void TMargins::SetBottom(int V) {
    SetBounds(FLeft, FTop, FRight, V);
}

void TMargins::SetBounds(int L, int T, int R, int B) {
    // Equal values report nothing, so OnChange fires only on a real change, at most once per
    // setter call.
    if (L == FLeft && T == FTop && R == FRight && B == FBottom)
        return;
    FLeft = L;
    FTop = T;
    FRight = R;
    FBottom = B;
    Changed();
}

void TMargins::Assign(const TPersistent* Source) {
    if (auto* M = dynamic_cast<const TMargins*>(Source)) {
        SetBounds(M->FLeft, M->FTop, M->FRight, M->FBottom);
        return;
    }
    AssignError(Source);
}

void TMargins::Changed() {
    if (OnChange)
        OnChange(this);
}

// ---------------------------------------------------------------------------
void TPicture::SetGraphic(const QImage& Image) {
    FImage = Image;
    if (OnChange)
        OnChange(this);
}

void TPicture::Assign(const TPersistent* Source) {
    if (!Source) {
        // A null source clears the picture instead of throwing.
        SetGraphic(QImage());
        return;
    }
    if (auto* P = dynamic_cast<const TPicture*>(Source)) {
        SetGraphic(P->FImage);
        return;
    }
    AssignError(Source);
}

// ---------------------------------------------------------------------------
QByteArray LoadResourceBytes(const QString& Name) {
    // The name is looked up under the root of Qt's resource system.
    QFile F(QStringLiteral(":/") + Name);
    if (!F.open(QIODevice::ReadOnly))
        throw EResNotFound(QStringLiteral("Resource %1 not found").arg(Name).toStdString());
    return F.readAll();
}

// ---------------------------------------------------------------------------
int TImageList::Add(const QImage& Image) {
    QImage Img = Image.convertToFormat(QImage::Format_ARGB32);
    // Scaling ignores the aspect ratio, so every stored image has exactly the list's size.
    if (Img.size() != QSize(FWidth, FHeight))
        Img = Img.scaled(FWidth, FHeight);
    FImages.append(Img);
    return int(FImages.size()) - 1;
}

void TImageList::Draw(QPainter& DC, int X, int Y, int Index, bool Enabled) const {
    if (Index < 0 || Index >= FImages.size())
        return;
    DC.save();
    // Disabled images are drawn at half opacity. Save and restore keep that opacity from reaching
    // later drawing.
    if (!Enabled)
        DC.setOpacity(0.5);
    DC.drawImage(X, Y, FImages[Index]);
    DC.restore();
}

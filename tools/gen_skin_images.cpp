// Draws the images of the skinned windows in flat, known colours, so every
// pixel a test looks at is known:
//   - the system buttons RES_BTN_SYSMIN/SYSMAX/SYSCLOSE_WIN10: 180 x 30, four
//     45 x 30 frames (normal, hover, pressed, inactive); a one-pixel glyph
//     10 pixels wide centred in each frame;
//   - the progress bar RES_PROGRESS_BAR (676 x 10) and its track
//     RES_PROGRESS_BG (972 x 10);
//   - the crystal button backgrounds RES_BACK_CRYSTALNORMAL/ACTIVE/DOWN
//     (100 x 100: a flat fill inside a one-pixel rim);
//   - the update window's picture RES_UPDATE_PICTURE (105 x 105) and the
//     login window's platform pictures RES_PLAT_TAOBAO and RES_PLAT_PDD
//     (150 x 150).
//   dravik-genskin <output folder>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>

namespace {

enum TGlyph { gMin, gMax, gClose };

void Glyph(QImage& Img, int Left, TGlyph G, QRgb Color) {
    const int X0 = Left + 17, Y0 = 10; // a 10 x 10 box in the 45 x 30 frame
    for (int i = 0; i < 10; ++i) {
        switch (G) {
        case gMin:
            Img.setPixel(X0 + i, Y0 + 5, Color);
            break;
        case gMax:
            Img.setPixel(X0 + i, Y0, Color);
            Img.setPixel(X0 + i, Y0 + 9, Color);
            Img.setPixel(X0, Y0 + i, Color);
            Img.setPixel(X0 + 9, Y0 + i, Color);
            break;
        case gClose:
            Img.setPixel(X0 + i, Y0 + i, Color);
            Img.setPixel(X0 + 9 - i, Y0 + i, Color);
            break;
        }
    }
}

// Frames: normal (no fill), hover, pressed, inactive.
QImage SysButton(TGlyph G) {
    QImage Img(180, 30, QImage::Format_ARGB32);
    Img.fill(Qt::transparent);
    const QRgb Hover = G == gClose ? qRgb(232, 17, 35) : qRgb(229, 229, 229);
    const QRgb Down = G == gClose ? qRgb(241, 112, 122) : qRgb(204, 204, 204);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 45; ++x) {
            Img.setPixel(45 + x, y, Hover);
            Img.setPixel(90 + x, y, Down);
        }
    const QRgb Ink = qRgb(0, 0, 0);
    const QRgb HoverInk = G == gClose ? qRgb(255, 255, 255) : Ink;
    Glyph(Img, 0, G, Ink);
    Glyph(Img, 45, G, HoverInk);
    Glyph(Img, 90, G, Ink);
    Glyph(Img, 135, G, qRgb(153, 153, 153));
    return Img;
}

QImage Flat(int W, int H, QRgb Fill, QRgb Rim) {
    QImage Img(W, H, QImage::Format_ARGB32);
    Img.fill(Fill);
    for (int x = 0; x < W; ++x) {
        Img.setPixel(x, 0, Rim);
        Img.setPixel(x, H - 1, Rim);
    }
    for (int y = 0; y < H; ++y) {
        Img.setPixel(0, y, Rim);
        Img.setPixel(W - 1, y, Rim);
    }
    return Img;
}

// A round badge in the platform's colour with its name in white.
QImage Badge(int Size, QColor Fill, const QString& Text, int Pixels) {
    QImage Img(Size, Size, QImage::Format_ARGB32);
    Img.fill(Qt::transparent);
    QPainter P(&Img);
    P.setRenderHint(QPainter::Antialiasing);
    P.setPen(QPen(Qt::white, 4));
    P.setBrush(Fill);
    P.drawEllipse(QRectF(4, 4, Size - 8, Size - 8));
    QFont F(QStringLiteral("Noto Sans CJK SC"));
    F.setPixelSize(Pixels);
    F.setBold(true);
    P.setFont(F);
    P.drawText(Img.rect(), Qt::AlignCenter, Text);
    return Img;
}

// The update picture: a white arrow pointing down onto a bar, on orange.
QImage UpdatePicture() {
    QImage Img(105, 105, QImage::Format_ARGB32);
    Img.fill(Qt::transparent);
    QPainter P(&Img);
    P.setRenderHint(QPainter::Antialiasing);
    P.setPen(Qt::NoPen);
    P.setBrush(QColor(240, 140, 40));
    P.drawRoundedRect(QRectF(2, 2, 101, 101), 18, 18);
    P.setBrush(Qt::white);
    P.drawRect(QRectF(44, 18, 17, 36));
    const QPointF Head[] = {{28, 52}, {77, 52}, {52.5, 78}};
    P.drawPolygon(Head, 3);
    P.drawRect(QRectF(24, 82, 57, 7));
    return Img;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication App(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: dravik-genskin <output folder>\n");
        return 2;
    }
    const QDir Out(QString::fromLocal8Bit(argv[1]));
    bool Ok = true;
    auto Save = [&](const QImage& Img, const char* Name) {
        Ok =
            Img.save(Out.filePath(QString::fromLatin1(Name) + QStringLiteral(".png")), "PNG") && Ok;
    };
    Save(SysButton(gMin), "RES_BTN_SYSMIN_WIN10");
    Save(SysButton(gMax), "RES_BTN_SYSMAX_WIN10");
    Save(SysButton(gClose), "RES_BTN_SYSCLOSE_WIN10");
    Save(Flat(676, 10, qRgb(0, 120, 215), qRgb(0, 90, 170)), "RES_PROGRESS_BAR");
    Save(Flat(972, 10, qRgb(230, 230, 230), qRgb(190, 190, 190)), "RES_PROGRESS_BG");
    Save(Flat(100, 100, qRgb(240, 246, 252), qRgb(170, 190, 210)), "RES_BACK_CRYSTALNORMAL");
    Save(Flat(100, 100, qRgb(216, 234, 250), qRgb(120, 170, 220)), "RES_BACK_CRYSTALACTIVE");
    Save(Flat(100, 100, qRgb(190, 218, 244), qRgb(90, 140, 200)), "RES_BACK_CRYSTALDOWN");
    Save(UpdatePicture(), "RES_UPDATE_PICTURE");
    Save(Badge(150, QColor(255, 80, 0), QStringLiteral("淘宝"), 30), "RES_PLAT_TAOBAO");
    Save(Badge(150, QColor(224, 46, 36), QStringLiteral("拼多多"), 28), "RES_PLAT_PDD");
    return Ok ? 0 : 1;
}

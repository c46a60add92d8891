// Draws the scroll-arrow strips of the tab strip: 32 x 16 pixels, two 16 x 16
// frames (a left arrow, then a right arrow) in one flat colour on a
// transparent ground, with no smoothing so every pixel is known.
//   dravik-genarrows <output folder>
// writes RES_ARROW_LR_GREY.png and RES_ARROW_LR_BLACK.png.
#include <QDir>
#include <QImage>
#include <cstdio>

namespace {

// A filled triangle pointing left in frame 0 and right in frame 1: columns
// 5..9 of a frame, from 2 pixels high at the tip to 10 at the base.
QImage ArrowStrip(QRgb Color) {
    QImage Img(32, 16, QImage::Format_ARGB32);
    Img.fill(Qt::transparent);
    for (int x = 5; x <= 9; ++x) {
        const int Half = x - 5;
        for (int y = 7 - Half; y <= 8 + Half; ++y) {
            Img.setPixel(x + 1, y, Color);             // left arrow, tip at column 6
            Img.setPixel(16 + (15 - x) - 1, y, Color); // right arrow, tip at column 25
        }
    }
    return Img;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: dravik-genarrows <output folder>\n");
        return 2;
    }
    const QDir Out(QString::fromLocal8Bit(argv[1]));
    bool Ok = ArrowStrip(qRgb(0xA0, 0xA0, 0xA0)).save(Out.filePath("RES_ARROW_LR_GREY.png"), "PNG");
    Ok = ArrowStrip(qRgb(0x20, 0x20, 0x20)).save(Out.filePath("RES_ARROW_LR_BLACK.png"), "PNG") &&
         Ok;
    return Ok ? 0 : 1;
}

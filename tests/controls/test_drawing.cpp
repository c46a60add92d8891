// The picture layouts and the drawing procedures, checked on painted pixels.
#include "controls_test_util.h"
#include "control_base.h"
#include "drawing.h"
#include "picture.h"

#include <QFontMetrics>
#include <QPainter>
#include <QSet>

namespace {

constexpr TColor Ground = 0x00FF00FF & 0xFFFFFF; // magenta, never in a fixture image

// A 100 x 100 image of nine flat cells split at columns / rows 33 and 67.
TColor CellColor(int cx, int cy) {
    return TColor(0x101010 * (1 + cx + 3 * cy)) & 0xFFFFFF;
}

QImage NineCells(int Size = 100) {
    QImage Img(Size, Size, QImage::Format_ARGB32);
    const int a = Size / 3, b = Size - Size / 3;
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x) {
            const int cx = x < a ? 0 : x < b ? 1 : 2;
            const int cy = y < a ? 0 : y < b ? 1 : 2;
            Img.setPixelColor(x, y, ToQColor(CellColor(cx, cy)));
        }
    return Img;
}

// One column of its own colour per x, 4 rows high.
TColor ColumnColor(int x) {
    return TColor(0x0A0A0A * (x + 1));
}
QImage Columns(int W) {
    QImage Img(W, 4, QImage::Format_ARGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < W; ++x)
            Img.setPixelColor(x, y, ToQColor(ColumnColor(x)));
    return Img;
}

QImage Draw(int W, int H, const std::function<void(QPainter&)>& Paint) {
    QImage Img = FilledImage(W, H, Ground);
    QPainter P(&Img);
    Paint(P);
    return Img;
}

} // namespace

TEST(GdiPlusPicture, NineGridKeepsCornersAndStretchesEdges) {
    TGdiPlusPicture Pic(NineCells());
    const QImage Img =
        Draw(220, 180, [&](QPainter& P) { Pic.DrawRect(P, TRect(10, 20, 210, 170), dps_9Gong); });
    struct {
        int X, Y, cx, cy;
    } Cases[] = {
        {10, 20, 0, 0},   {42, 52, 0, 0},   // top-left corner 33 x 33, unscaled
        {43, 20, 1, 0},   {176, 52, 1, 0},  // top middle from x 43, 134 wide
        {177, 20, 2, 0},  {209, 52, 2, 0},  // top-right corner
        {10, 53, 0, 1},   {42, 136, 0, 1},  // left middle
        {43, 53, 1, 1},   {176, 136, 1, 1}, // centre 134 x 84 at (43, 53)
        {177, 137, 2, 2}, {209, 169, 2, 2}, // bottom-right corner
        {43, 137, 1, 2},  {10, 169, 0, 2},
    };
    for (const auto& C : Cases)
        EXPECT_TRUE(PixelIs(Img, C.X, C.Y, CellColor(C.cx, C.cy)));
    EXPECT_TRUE(PixelIs(Img, 9, 20, Ground));
    EXPECT_TRUE(PixelIs(Img, 210, 169, Ground));
    EXPECT_TRUE(PixelIs(Img, 100, 170, Ground));
}

TEST(GdiPlusPicture, NineGridSmallerThanImageIsStretchedWhole) {
    TGdiPlusPicture Pic(NineCells());
    const QImage Img =
        Draw(160, 24, [&](QPainter& P) { Pic.DrawRect(P, TRect(0, 0, 160, 24), dps_9Gong); });
    EXPECT_TRUE(PixelIs(Img, 0, 0, CellColor(0, 0)));
    EXPECT_TRUE(PixelIs(Img, 80, 12, CellColor(1, 1)));
    EXPECT_TRUE(PixelIs(Img, 159, 23, CellColor(2, 2)));
    // Stretched, not cut: the top-left cell is about a third of 160 wide.
    EXPECT_TRUE(PixelIs(Img, 50, 0, CellColor(0, 0)));
    EXPECT_TRUE(PixelIs(Img, 56, 0, CellColor(1, 0)));
}

TEST(GdiPlusPicture, ThreePartLayoutsTakeOneThirdForTheMiddle) {
    // 10 columns: sw = 3; pieces take columns 0-2, 7-9 and 3-5; column 6 is never drawn.
    TGdiPlusPicture Pic(Columns(10));
    const QImage Img =
        Draw(20, 4, [&](QPainter& P) { Pic.DrawRect(P, TRect(2, 0, 18, 4), dps_Hor3Part); });
    EXPECT_TRUE(PixelIs(Img, 1, 0, Ground));
    for (int x = 0; x < 3; ++x) {
        EXPECT_TRUE(PixelIs(Img, 2 + x, 0, ColumnColor(x)));
        EXPECT_TRUE(PixelIs(Img, 15 + x, 0, ColumnColor(7 + x)));
    }
    // The middle is stretched smoothly: every pixel a blend of columns 3 to
    // 5 (greys between theirs), none of column 6, and the blend really varies.
    QSet<TColor> Seen;
    for (int x = 5; x < 15; ++x) {
        const TColor C = PixelColor(Img, x, 2);
        EXPECT_GE(C & 0xFF, ColumnColor(3) & 0xFF) << x;
        EXPECT_LE(C & 0xFF, ColumnColor(5) & 0xFF) << x;
        Seen << C;
    }
    EXPECT_GT(Seen.size(), 3);
    EXPECT_TRUE(PixelIs(Img, 18, 0, Ground));

    // Vertical: the same along the height, with a turned fixture.
    TGdiPlusPicture Turned(Columns(9).transformed(QTransform().rotate(90)));
    const QImage V =
        Draw(4, 20, [&](QPainter& P) { Turned.DrawRect(P, TRect(0, 1, 4, 19), dps_ver3Part); });
    EXPECT_TRUE(PixelIs(V, 0, 0, Ground));
    EXPECT_TRUE(PixelIs(V, 0, 1, ColumnColor(0)));
    EXPECT_TRUE(PixelIs(V, 0, 18, ColumnColor(8)));
    EXPECT_TRUE(PixelIs(V, 0, 19, Ground));
}

TEST(GdiPlusPicture, NormalIgnoresRightAndBottom) {
    TGdiPlusPicture Pic(NineCells(9));
    for (const TRect& R : {TRect(3, 4, 5, 5), TRect(3, 4, 100, 100)}) {
        const QImage Img = Draw(20, 20, [&](QPainter& P) { Pic.DrawRect(P, R, dps_Normal); });
        EXPECT_TRUE(PixelIs(Img, 3, 4, CellColor(0, 0)));
        EXPECT_TRUE(PixelIs(Img, 11, 12, CellColor(2, 2)));
        EXPECT_TRUE(PixelIs(Img, 12, 12, Ground));
    }
}

TEST(GdiPlusPicture, IndexFramesAndTheirLimits) {
    TGdiPlusPicture Pic(Columns(4)); // two frames of two columns
    const QImage Frame1 =
        Draw(4, 4, [&](QPainter& P) { Pic.DrawIndex(P, TRect(0, 0, 2, 4), 1, 2); });
    EXPECT_TRUE(PixelIs(Frame1, 0, 0, ColumnColor(2)));
    EXPECT_TRUE(PixelIs(Frame1, 1, 0, ColumnColor(3)));
    EXPECT_TRUE(PixelIs(Frame1, 2, 0, Ground));
    const QImage None = Draw(4, 4, [&](QPainter& P) {
        Pic.DrawIndex(P, TRect(0, 0, 4, 4), 0, 0); // no division by zero
        Pic.DrawIndex(P, TRect(0, 0, 4, 4), 2, 2);
    });
    EXPECT_EQ(None, FilledImage(4, 4, Ground).convertToFormat(None.format()));
}

TEST(GdiPlusPicture, RotationStaysWithThePicture) {
    QImage Two(2, 1, QImage::Format_ARGB32);
    Two.setPixelColor(0, 0, Qt::red);
    Two.setPixelColor(1, 0, Qt::blue);
    TGdiPlusPicture Pic(Two);
    const QImage First =
        Draw(2, 2, [&](QPainter& P) { Pic.DrawAndRotate(P, TRect(0, 0, 2, 2), drs_90); });
    EXPECT_TRUE(PixelIs(First, 0, 0, clRed)); // red on top after a quarter turn clockwise
    EXPECT_TRUE(PixelIs(First, 0, 1, 0xFF0000));
    const QImage Second =
        Draw(2, 1, [&](QPainter& P) { Pic.DrawAndRotate(P, TRect(0, 0, 2, 1), drs_90); });
    EXPECT_TRUE(PixelIs(Second, 0, 0, 0xFF0000)); // turned 180 degrees in all
    EXPECT_TRUE(PixelIs(Second, 1, 0, clRed));
    EXPECT_EQ(Pic.Width(), 2); // sizes read at loading stay
    EXPECT_EQ(Pic.Height(), 1);
}

TEST(GdiPlusPicture, ReplaceColorChangesOnlyExactPixels) {
    QImage Img(2, 1, QImage::Format_ARGB32);
    Img.setPixel(0, 0, qRgb(255, 0, 0));
    Img.setPixel(1, 0, qRgb(254, 0, 0));
    TGdiPlusPicture Pic(Img);
    const QImage Out = Draw(
        2, 1, [&](QPainter& P) { Pic.DrawReplaceColor(P, TRect(0, 0, 2, 1), clRed, 0x00FF00); });
    EXPECT_TRUE(PixelIs(Out, 0, 0, 0x00FF00));
    EXPECT_TRUE(PixelIs(Out, 1, 0, 0x0000FE));
}

TEST(GdiPlusPicture, MissingResourceRaises) {
    EXPECT_THROW(TGdiPlusPicture(QStringLiteral("NO_SUCH_IMAGE"), QStringLiteral("PNG")),
                 EResNotFound);
    TPicture P;
    EXPECT_THROW(LoadPngResource(P, QStringLiteral("NO_SUCH_IMAGE")), EResNotFound);
}

TEST(GdiPlusDrawing, FrameStaysInsideWhileRectReachesRightAndBottom) {
    const QImage Frame =
        Draw(90, 30, [](QPainter& P) { GdipFrameRect(P, TRect(0, 0, 80, 24), clBlack, 1); });
    const QImage Rect =
        Draw(90, 30, [](QPainter& P) { GdipDrawRect(P, TRect(0, 0, 80, 24), clBlack, 1); });
    struct {
        int X, Y;
        bool InFrame, InRect;
    } Cases[] = {
        {0, 0, true, true},    {79, 0, true, true},   {79, 23, true, false}, {0, 23, true, true},
        {80, 0, false, true},  {0, 24, false, true},  {80, 24, false, true}, {40, 12, false, false},
        {81, 0, false, false}, {40, 1, false, false},
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(PixelColor(Frame, C.X, C.Y) == clBlack, C.InFrame) << C.X << "," << C.Y;
        EXPECT_EQ(PixelColor(Rect, C.X, C.Y) == clBlack, C.InRect) << C.X << "," << C.Y;
    }
}

TEST(GdiPlusDrawing, GradientEndsAndNoGradient) {
    const QImage H = Draw(100, 10, [](QPainter& P) {
        GdipFillGradient(P, TRect(0, 0, 100, 10), shape_Rect, clBlack, clWhite, gs_Horizontal);
    });
    EXPECT_LT(qRed(H.pixel(0, 5)), 8);
    EXPECT_GT(qRed(H.pixel(99, 5)), 247);
    EXPECT_NEAR(qRed(H.pixel(50, 5)), 128, 8);
    EXPECT_EQ(H.pixel(20, 0), H.pixel(20, 9)); // constant down a column
    const QImage V = Draw(10, 100, [](QPainter& P) {
        GdipFillGradient(P, TRect(0, 0, 10, 100), shape_Rect, clBlack, clWhite, gs_Vertical);
    });
    EXPECT_LT(qRed(V.pixel(5, 0)), 8);
    EXPECT_GT(qRed(V.pixel(5, 99)), 247);
    // Diagonal: start and end in the top-left and bottom-right corners, the
    // other two corners halfway, also for a rectangle far wider than high.
    const QImage D = Draw(100, 10, [](QPainter& P) {
        GdipFillGradient(P, TRect(0, 0, 100, 10), shape_Rect, clBlack, clWhite, gs_Incline);
    });
    EXPECT_LT(qRed(D.pixel(0, 0)), 16);
    EXPECT_GT(qRed(D.pixel(99, 9)), 239);
    EXPECT_NEAR(qRed(D.pixel(99, 0)), 128, 16);
    EXPECT_NEAR(qRed(D.pixel(0, 9)), 128, 16);
    EXPECT_NEAR(qRed(D.pixel(50, 5)), 128, 16);
    // No gradient: the start colour only.
    const QImage N = Draw(10, 10, [](QPainter& P) {
        GdipFillGradient(P, TRect(0, 0, 10, 10), shape_Rect, 0x123456, clWhite, gs_NoGradient);
    });
    EXPECT_TRUE(PixelIs(N, 9, 9, 0x123456));
}

TEST(GdiPlusDrawing, ColoursConvertWithoutTreatingClNone) {
    // clNone paints white; system colours come from the fixed table.
    const QImage Img = Draw(10, 10, [](QPainter& P) {
        GdipFillShape(P, TRect(0, 0, 5, 10), shape_Rect, clNone);
        GdipFillShape(P, TRect(5, 0, 10, 10), shape_Rect, clBtnFace);
    });
    EXPECT_TRUE(PixelIs(Img, 0, 0, clWhite));
    EXPECT_TRUE(PixelIs(Img, 9, 9, 0xF0F0F0));
    EXPECT_EQ(ColorToRGB(clHighlight), TColor(0xD77800)); // RGB 0, 120, 215
}

TEST(GdiPlusDrawing, AlphaRoundFillHasOpaqueRim) {
    const QImage Img = Draw(160, 24, [](QPainter& P) {
        P.fillRect(0, 0, 160, 24, Qt::white);
        GdipFillShapeAlpha(P, TRect(0, 0, 160, 24), shape_RoundRect, clBlack, 128);
    });
    EXPECT_TRUE(PixelIs(Img, 0, 12, clBlack));    // the rim
    EXPECT_NEAR(qRed(Img.pixel(80, 12)), 127, 2); // half-transparent inside
}

TEST(GdiPlusDrawing, RoundRectPathCorners) {
    // d 20 takes 21 x 21 corner squares; both end at X + W - 1, Y + H - 1.
    for (int d : {2, 20, 30}) {
        const QRectF B = GdipRoundRectPath(QRectF(0, 0, 300, 205), d).boundingRect();
        EXPECT_NEAR(B.left(), 0, 0.01) << d;
        EXPECT_NEAR(B.top(), 0, 0.01) << d;
        EXPECT_NEAR(B.right(), 299, 0.01) << d;
        EXPECT_NEAR(B.bottom(), 204, 0.01) << d;
    }
}

TEST(GdiPlusDrawing, TextEllipsisFallsBetweenWords) {
    TFont Font;
    const QFont F = Font.ToQFont(12);
    const QFontMetrics M(F);
    const QString Text = QStringLiteral("hello world again");
    EXPECT_EQ(ElideText(M, Text, M.horizontalAdvance(Text), true), Text);
    const int Width = M.horizontalAdvance(QStringLiteral("hello wor…"));
    EXPECT_EQ(ElideText(M, Text, Width, true), QStringLiteral("hello…"));
    EXPECT_TRUE(ElideText(M, Text, Width, false).startsWith(QStringLiteral("hello w")));
    // Without spaces the cut falls between characters.
    const QString Cjk = QStringLiteral("批量发货店铺管理");
    const QString Cut = ElideText(M, Cjk, M.horizontalAdvance(Cjk) / 2, true);
    EXPECT_TRUE(Cut.endsWith(QStringLiteral("…")));
    EXPECT_GT(Cut.size(), 2);
}

TEST(GdiPlusDrawing, TextStaysOnOneLineVerticallyCentred) {
    TFont Font;
    Font.SetColor(clBlack);
    const QImage Img = Draw(60, 40, [&](QPainter& P) {
        P.fillRect(0, 0, 60, 40, Qt::white);
        GdipDrawText(P, TRect(0, 0, 60, 40), QStringLiteral("WWWW WWWW WWWW WWWW"), taLeftJustify,
                     Font);
    });
    int Top = 40, Bottom = -1;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            if (qRed(Img.pixel(x, y)) < 128) {
                Top = std::min(Top, y);
                Bottom = std::max(Bottom, y);
            }
    ASSERT_GE(Bottom, 0);
    EXPECT_LT(Bottom - Top, 16); // one line
    EXPECT_NEAR((Top + Bottom) / 2.0, 20, 4);
}

// A rounded shape whose shorter side is under 10 pixels has corners of less
// than a pixel: it is still drawn, as the rectangle its arcs would span.
TEST(GdiPlusDrawing, SmallRoundedShapesAreDrawn) {
    for (const TRect& R : {TRect(0, 0, 40, 8), TRect(0, 0, 6, 30), TRect(0, 0, 9, 9)}) {
        const QImage Fill =
            Draw(50, 40, [&](QPainter& P) { GdipFillShape(P, R, shape_RoundRect, clRed); });
        EXPECT_TRUE(PixelIs(Fill, R.Width() / 2, R.Height() / 2, clRed)) << R.Width();
        const QImage Line = Draw(50, 40, [&](QPainter& P) { GdipDrawRoundRect(P, R, clRed, 1); });
        EXPECT_TRUE(PixelIs(Line, R.Width() / 2, 0, clRed)) << R.Width();
        EXPECT_FALSE(PixelIs(Line, R.Width() / 2, R.Height() / 2, clRed)) << R.Width();
    }
}

// Panels: background precedence, border lines inside the panel on the chosen
// sides, file drops, and what repaints.
#include "controls_test_util.h"
#include "panels.h"

#include <QMimeData>
#include <QUrl>

namespace {

// Line and Fill are two different pure colours, so every pixel check can tell border from
// background.
constexpr TColor Line = 0x0000FF;
constexpr TColor Fill = 0x00FF00;

// Overrides Repaint to count requests instead of painting, so tests can see which setters ask for
// a repaint.
class TCountingPanel : public TOstrelAdvPanel {
  public:
    int Repaints = 0;
    void Repaint() override { ++Repaints; }
};

// Gives the panel one flat background: the start colour with gs_NoGradient, which
// BackgroundPrecedence shows paints that colour alone.
void Solid(TOstrelAdvPanel& P, TColor C) {
    P.GradientColors()->SetStartColor(C);
    P.GradientColors()->SetStyle(gs_NoGradient);
}

} // namespace

TEST(AdvPanel, Defaults) {
    TOstrelAdvPanel P;
    EXPECT_EQ(P.GradientColors()->StartColor(), clWhite);
    EXPECT_EQ(P.GradientColors()->EndColor(), TColor(0x666666));
    EXPECT_EQ(P.GradientColors()->Style(), gs_Horizontal);
    EXPECT_EQ(P.Border()->Width(), 1);
    EXPECT_EQ(P.Border()->BorderLayout(), bl_All);
    EXPECT_EQ(P.Border()->Color(), clBlack);
    EXPECT_FALSE(P.DrawParent());
    EXPECT_FALSE(P.DragEnable());
    EXPECT_FALSE(P.FourState());
}

// Every side's line lies wholly inside the panel: a width-1 border shows on
// the last row and column too.
TEST(AdvPanel, BorderLinesLieInsideThePanel) {
    struct {
        int Width;
        TBordLayout Sides;
    } Cases[] = {{1, bl_All}, {2, bl_All}, {1, bl_top | bl_right | bl_bottom}, {0, bl_All}};
    for (const auto& C : Cases) {
        TOstrelAdvPanel P;
        P.resize(40, 30);
        Solid(P, Fill);
        P.Border()->SetColor(Line);
        P.Border()->SetWidth(C.Width);
        P.Border()->SetBorderLayout(C.Sides);
        const QImage Img = P.RenderImage();
        const int w = C.Width;
        auto Expect = [&](bool Side, int X, int Y) {
            // A pixel should be Line only if its side is in the layout and the width is above
            // zero; otherwise the fill must show.
            EXPECT_TRUE(PixelIs(Img, X, Y, Side && w > 0 ? Line : Fill))
                << "width " << C.Width << " at " << X << "," << Y;
        };
        // std::max keeps one pass for width 0, so the outermost rows and columns are still
        // checked. For width 2 the top checks rows 0 and 1, the bottom rows 29 and 28.
        for (int i = 0; i < std::max(w, 1); ++i) {
            Expect(C.Sides & bl_top, 20, i);
            // 29 and 39 are the last row and column of the 40 x 30 panel, so bottom and right
            // lines must start inside it.
            Expect(C.Sides & bl_bottom, 20, 29 - i);
            Expect(C.Sides & bl_left, i, 15);
            Expect(C.Sides & bl_right, 39 - i, 15);
        }
        EXPECT_TRUE(PixelIs(Img, 20, 15, Fill));
        // The line is as wide as the border, no wider.
        EXPECT_TRUE(PixelIs(Img, w, 15, Fill));
        EXPECT_TRUE(PixelIs(Img, 20, w, Fill));
    }
}

TEST(AdvPanel, BackgroundPrecedence) {
    TOstrelAdvPanel P;
    P.resize(20, 20);
    // With no border, the corner pixel (19, 19) shows the background itself.
    P.Border()->SetWidth(0);
    // Gradient without gradient: the start colour alone.
    P.GradientColors()->SetStartColor(clWhite);
    P.GradientColors()->SetEndColor(clBlack);
    P.GradientColors()->SetStyle(gs_NoGradient);
    EXPECT_TRUE(PixelIs(P.RenderImage(), 19, 19, clWhite));
    // A picture before the gradient.
    TPicture Pic;
    Pic.SetGraphic(FilledImage(4, 4, 0x123456));
    P.SetPicture(&Pic);
    // Pixel (10, 10) lies beyond the picture's 4 x 4 pixels, so this passes only if the picture
    // covers more than its own size.
    EXPECT_TRUE(PixelIs(P.RenderImage(), 10, 10, 0x123456));
    // The owner's painting before both.
    P.OnOwnerDraw = [](TObject*, QPainter& DC, const TRect& R) {
        GdipFillShape(DC, R, shape_Rect, 0x654321);
    };
    EXPECT_TRUE(PixelIs(P.RenderImage(), 10, 10, 0x654321));
}

TEST(AdvPanel, RepaintTriggers) {
    TCountingPanel P;
    P.GradientColors()->SetEndColor(1);
    P.Border()->SetWidth(1); // unchanged
    P.Border()->SetWidth(3);
    P.Border()->SetBorderLayout(bl_top);
    // Three repaints: the end colour, width 1 to 3 (the first write keeps the default 1) and the
    // layout.
    EXPECT_EQ(P.Repaints, 3);
    P.Border()->SetColor(2);
    P.SetDrawParent(true);
    P.SetDrawPictureStyle(dps_9Gong);
    P.SetMouseState(ms_Over); // a panel does not follow the mouse
    // The border colour, DrawParent, the picture style and the mouse state add none.
    EXPECT_EQ(P.Repaints, 3);
}

TEST(AdvPanel, DroppedFilesAreReportedWhenEnabled) {
    TOstrelAdvPanel P;
    QStringList Got;
    int Calls = 0;
    P.OnDragFiles = [&](TObject*, const QStringList& Files) {
        ++Calls;
        Got = Files;
    };
    // Feeds mime data straight to the panel, with no real drag.
    auto Drop = [&](QMimeData* Data) { P.DropData(Data); };
    QMimeData Files;
    Files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.xls")),
                   QUrl::fromLocalFile(QStringLiteral("/tmp/b.txt")),
                   QUrl::fromLocalFile(QStringLiteral("/tmp/c"))});
    Drop(&Files);
    // Nothing is reported while DragEnable is still at its default false.
    EXPECT_EQ(Calls, 0); // not enabled
    P.SetDragEnable(true);
    EXPECT_TRUE(P.acceptDrops());
    Drop(&Files);
    EXPECT_EQ(Calls, 1);
    // The files come back as local paths, in URL order, including one with no extension.
    EXPECT_EQ(Got, QStringList({QStringLiteral("/tmp/a.xls"), QStringLiteral("/tmp/b.txt"),
                                QStringLiteral("/tmp/c")}));
    QMimeData Text;
    Text.setText(QStringLiteral("a selection"));
    // Text-only data has no URLs, so no call is made.
    Drop(&Text);
    EXPECT_EQ(Calls, 1);
    P.SetDragEnable(false);
    EXPECT_FALSE(P.acceptDrops());
}

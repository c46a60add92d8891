// The painted tab strip: background, idle and active tabs, base line, hover,
// close cross, buttons and arrows; and the host widget the main window uses.
#include "controls_test_util.h"
#include "title_tabs.h"
#include "title_tabs_host.h"

#include <QApplication>
#include <QFontInfo>
#include <QMouseEvent>

namespace {

constexpr TColor Back = 0xF7F6F5, Line = 0xD9D9D9, Idle = 0xF0F0F0, Active = 0xFFFFFF,
                 Hover = 0xF9EAD8;

// Default strip, 300 x 30 at 100 pixels per inch, two tabs, the first active.
// Tab 0 (active): (10, 7, 70, 32); tab 1: (70, 8, 130, 31); base line at y 29.
struct TPaintStrip {
    TMetricsScope Metrics{100};
    TOstrelWin10TitleTabs Tabs;
    TPaintStrip() {
        Tabs.OnGetWidth = [](TObject*, int& S) { S = 300; };
        Tabs.OnGetHeight = [](TObject*, int& S) { S = 30; };
        Tabs.Tabs()->Add()->SetText(QStringLiteral("批量发货"));
        Tabs.Tabs()->Add()->SetText(QStringLiteral("店铺管理"));
        Tabs.SetTabIndex(0);
    }
    QImage Paint() {
        QImage Img = FilledImage(300, 30, 0xFF00FF);
        QPainter P(&Img);
        Tabs.PaintTabs(P, TRect(0, 0, 300, 30));
        return Img;
    }
};

int DarkPixels(const QImage& Img, const TRect& R) {
    int N = 0;
    for (int y = R.Top; y < R.Bottom; ++y)
        for (int x = R.Left; x < R.Right; ++x)
            if (qGray(Img.pixel(x, y)) < 110)
                ++N;
    return N;
}

void SendMouse(QWidget* W, QEvent::Type Type, QPoint Pt, Qt::MouseButton B = Qt::LeftButton) {
    QMouseEvent E(Type, QPointF(Pt), W->mapToGlobal(QPointF(Pt)), B,
                  Type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(B),
                  Qt::NoModifier);
    QApplication::sendEvent(W, &E);
}

} // namespace

TEST(TitleTabsPaint, IdleActiveTabsAndBaseLine) {
    TPaintStrip S;
    const QImage Img = S.Paint();
    struct {
        int X, Y;
        TColor Color;
        const char* What;
    } Cases[] = {
        {250, 2, Back, "background"},
        {100, 7, Back, "above the idle tab"},
        {250, 29, Line, "base line"},
        {100, 29, Line, "base line over the idle tab"},
        {40, 29, Active, "active tab over the base line"},
        {12, 9, Active, "active fill"},
        {72, 10, Idle, "idle fill"},
        {40, 7, Line, "active tab's top edge"},
        {100, 8, Line, "idle tab's top edge"},
        {10, 15, Line, "active tab's left edge"},
        {130, 15, Line, "idle tab's right edge"},
        {131, 15, Back, "right of the tabs"},
    };
    for (const auto& C : Cases)
        EXPECT_TRUE(PixelIs(Img, C.X, C.Y, C.Color)) << C.What;
    // Both texts are drawn inside their tabs.
    EXPECT_GT(DarkPixels(Img, TRect(18, 11, 62, 30)), 20);
    EXPECT_GT(DarkPixels(Img, TRect(78, 12, 122, 30)), 20);
}

TEST(TitleTabsPaint, HoverAndRedCloseCross) {
    TPaintStrip S;
    S.Tabs.ItemOption()->SetShowCloseButton(true);
    int Repaints = 0;
    S.Tabs.OnRePaint = [&](TObject*) { ++Repaints; };
    S.Tabs.TitleMouseMove(115, 15); // over tab 1's close button (110, 11, 126, 27)
    EXPECT_EQ(Repaints, 1);
    const QImage Img = S.Paint();
    EXPECT_TRUE(PixelIs(Img, 72, 10, Hover));
    EXPECT_TRUE(PixelIs(Img, 118, 19, clRed)); // the crossing of tab 1's cross
    EXPECT_TRUE(PixelIs(Img, 114, 15, clRed));
    EXPECT_TRUE(PixelIs(Img, 58, 19, clGray)); // tab 0's cross stays grey
    // Over the tab but off the button: grey again, still hovered.
    S.Tabs.TitleMouseMove(80, 15);
    const QImage Off = S.Paint();
    EXPECT_TRUE(PixelIs(Off, 118, 19, clGray));
    EXPECT_TRUE(PixelIs(Off, 72, 10, Hover));
    // Hovering the active tab paints it hovered.
    S.Tabs.TitleMouseMove(30, 15);
    EXPECT_TRUE(PixelIs(S.Paint(), 12, 9, Hover));
    S.Tabs.TitleMouseLeave();
    EXPECT_TRUE(PixelIs(S.Paint(), 12, 9, Active));
    // A state colour of clNone fills nothing: the background shows through,
    // inside the tab's outline.
    S.Tabs.ItemOption()->Color()->SetOver(clNone);
    S.Tabs.TitleMouseMove(80, 15);
    const QImage Clear = S.Paint();
    EXPECT_TRUE(PixelIs(Clear, 72, 10, Back));
    EXPECT_TRUE(PixelIs(Clear, 100, 8, Line));
}

TEST(TitleTabsPaint, AddButtonAndScrollArrows) {
    TPaintStrip S;
    S.Tabs.Options()->SetShowAddButton(true);
    S.Tabs.Options()->SetShowScrollButton(true);
    // Add button (130, 8, 162, 31): plus sign centred at (146, 19).
    // Scroll pair (258, 8, 290, 31): arrows in (258, 11, 290, 27).
    constexpr TColor Grey = 0xA0A0A0, Black = 0x202020;
    QImage Img = S.Paint();
    EXPECT_TRUE(PixelIs(Img, 146, 19, 0xA4A0A0));
    EXPECT_TRUE(PixelIs(Img, 146, 13, 0xA4A0A0));
    EXPECT_TRUE(PixelIs(Img, 258 + 8, 11 + 7, Grey));  // left arrow
    EXPECT_TRUE(PixelIs(Img, 258 + 23, 11 + 7, Grey)); // right arrow
    EXPECT_TRUE(PixelIs(Img, 258 + 1, 11 + 7, Back));

    S.Tabs.TitleMouseMove(150, 15);
    Img = S.Paint();
    EXPECT_TRUE(PixelIs(Img, 146, 19, 0x808080));
    S.Tabs.TitleMouseMove(260, 15); // left half
    EXPECT_EQ(S.Tabs.Core()->getScrollState(), sbs_Left);
    Img = S.Paint();
    EXPECT_TRUE(PixelIs(Img, 146, 19, 0xA4A0A0));
    EXPECT_TRUE(PixelIs(Img, 258 + 8, 18, Black));
    EXPECT_TRUE(PixelIs(Img, 258 + 23, 18, Grey));
    S.Tabs.TitleMouseMove(285, 15); // right half
    Img = S.Paint();
    EXPECT_TRUE(PixelIs(Img, 258 + 8, 18, Grey));
    EXPECT_TRUE(PixelIs(Img, 258 + 23, 18, Black));
    S.Tabs.TitleMouseMove(200, 15); // empty strip: at rest
    EXPECT_EQ(S.Tabs.Core()->getScrollState(), sbs_Normal);
}

TEST(TitleTabsPaint, NoBackgroundLeavesWhatWasThere) {
    TPaintStrip S;
    S.Tabs.Options()->BackColor()->SetStartColor(clNone);
    EXPECT_TRUE(PixelIs(S.Paint(), 250, 2, 0xFF00FF));
}

TEST(TitleTabsHost, MainWindowInterface) {
    TMetricsScope M(100);
    TTitleTabsHost Host;
    Host.resize(300, Host.height());
    EXPECT_EQ(Host.height(), 30);
    EXPECT_EQ(Host.AddTab(QStringLiteral("批量发货")), 0);
    EXPECT_EQ(Host.AddTab(QStringLiteral("店铺管理")), 1);
    EXPECT_EQ(Host.TabCount(), 2);
    QList<int> Reported;
    Host.OnActiveIndexChanged = [&](TObject*, int I) { Reported << I; };
    Host.SetTabIndex(0);
    EXPECT_EQ(Host.TabIndex(), 0);
    SendMouse(&Host, QEvent::MouseButtonPress, QPoint(100, 15));
    SendMouse(&Host, QEvent::MouseButtonRelease, QPoint(100, 15));
    EXPECT_EQ(Host.TabIndex(), 1);
    Host.SetTabsEnabled(false);
    SendMouse(&Host, QEvent::MouseButtonPress, QPoint(20, 15));
    EXPECT_EQ(Host.TabIndex(), 1);
    Host.SetTabsEnabled(true);
    Host.SetTabIndex(1);
    EXPECT_EQ(Reported, QList<int>({0, 1, 1}));

    // The two-tab strip as the window shows it, kept for looking at.
    Host.SetTabIndex(0);
    const QImage Img = Host.grab().toImage();
    ASSERT_EQ(Img.size(), QSize(300, 30));
    EXPECT_TRUE(PixelIs(Img, 250, 2, Back));
    EXPECT_TRUE(PixelIs(Img, 72, 10, Idle));
    EXPECT_TRUE(Img.save(ShotPath(QStringLiteral("title-tabs.png"))));
    EXPECT_TRUE(Img.scaled(1200, 120).save(ShotPath(QStringLiteral("title-tabs-x4.png"))));
}

TEST(TitleTabsPaint, ImagesShiftTheTextAndOutOfRangeIndexShowsNone) {
    TPaintStrip S;
    TImageList Images(16, 16);
    Images.Add(FilledImage(16, 16, clRed));
    S.Tabs.SetImages(&Images);
    S.Tabs.Tabs()->Items(1)->SetImgIndex(0);
    // Tab 1 content from (70, 11): the image at x 70, y 11 + (20 - 16) / 2.
    QImage Img = S.Paint();
    EXPECT_TRUE(PixelIs(Img, 70 + 1, 13 + 1, clRed));
    EXPECT_TRUE(PixelIs(Img, 85, 28, clRed));
    S.Tabs.Tabs()->Items(1)->SetImgIndex(1); // equal to the count: no image
    Img = S.Paint();
    EXPECT_TRUE(PixelIs(Img, 71, 14, Idle));
}

TEST(TitleTabsPaint, WithoutWidthOnlyTheActiveTabIsPainted) {
    TPaintStrip S;
    S.Tabs.OnGetWidth = nullptr;
    const QImage Img = S.Paint();
    EXPECT_TRUE(PixelIs(Img, 12, 9, Active)); // drawn at its layout position
    EXPECT_TRUE(PixelIs(Img, 72, 10, Back));  // the idle tab is not shown
    EXPECT_EQ(S.Tabs.GetItemAtPos(12, 9), -1);
}

TEST(GdiPlusDrawingParent, CopyParentBackgroundTakesTheControlsArea) {
    // The parent paints its left half red and its right half blue.
    class TParent : public QWidget {
      protected:
        void paintEvent(QPaintEvent*) override {
            QPainter P(this);
            P.fillRect(0, 0, 50, 40, Qt::red);
            P.fillRect(50, 0, 50, 40, Qt::blue);
        }
    };
    TParent Parent;
    Parent.resize(100, 40);
    QWidget Child(&Parent);
    Child.setGeometry(40, 10, 20, 10);
    QImage Img = FilledImage(20, 10, clWhite);
    {
        QPainter P(&Img);
        CopyParentBackground(P, &Child);
    }
    EXPECT_TRUE(PixelIs(Img, 0, 0, clRed));
    EXPECT_TRUE(PixelIs(Img, 9, 9, clRed));
    EXPECT_TRUE(PixelIs(Img, 10, 0, 0xFF0000));
    EXPECT_TRUE(PixelIs(Img, 19, 9, 0xFF0000));
    QImage Alone = FilledImage(4, 4, clWhite);
    QWidget Orphan;
    {
        QPainter P(&Alone);
        CopyParentBackground(P, &Orphan);
    }
    EXPECT_TRUE(PixelIs(Alone, 0, 0, clWhite));
}

TEST(TitleTabsHost, WindowFontsMapOntoInstalledFamilies) {
    struct {
        const char* Name;
        const char* Family;
    } Cases[] = {
        {"微软雅黑", "Noto Sans CJK SC"}, {"Microsoft YaHei", "Noto Sans CJK SC"},
        {"宋体", "Noto Serif CJK SC"},    {"Segoe UI", "DejaVu Sans"},
        {"Tahoma", "DejaVu Sans"},
    };
    for (const auto& C : Cases) {
        TFont F;
        F.SetName(QString::fromUtf8(C.Name));
        EXPECT_EQ(QFontInfo(F.ToQFont(9)).family(), QString::fromUtf8(C.Family)) << C.Name;
    }
    // Points become pixels by the screen's PixelsPerInch: 9 points at 96 are 12 pixels.
    TMetricsScope M(96);
    TFont F;
    EXPECT_EQ(F.ToQFont(9).pixelSize(), 12);

    // The strip at 96 pixels per inch in the Chinese window font, kept for looking at.
    TTitleTabsHost Host;
    Host.resize(300, Host.height());
    Host.TitleTabs()->Options()->Font()->SetName(QStringLiteral("微软雅黑"));
    Host.TitleTabs()->Options()->Font()->SetSize(9);
    Host.AddTab(QStringLiteral("批量发货"));
    Host.AddTab(QStringLiteral("店铺管理"));
    Host.SetTabIndex(0);
    const QImage Img = Host.grab().toImage();
    EXPECT_TRUE(Img.save(ShotPath(QStringLiteral("title-tabs-96.png"))));
    EXPECT_TRUE(
        Img.scaled(1200, Img.height() * 4).save(ShotPath(QStringLiteral("title-tabs-96-x4.png"))));
}

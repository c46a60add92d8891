// The form skin: geometry of caption, client area and system buttons, the
// hit-test table, non-client input (hover and pressed frames, commands, the
// tab area's double click) and the painted caption, border and buttons.
#include "controls_test_util.h"
#include "form_skin.h"
#include "title_tabs.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

namespace {

constexpr TColor BorderColor = 0x0000FF;  // red
constexpr TColor CaptionColor = 0x00FF00; // green
constexpr TColor ClientMark = 0x563412;

// A 600 x 400 skinned window at 96 pixels per inch, Scaled, caption 31.
struct TSkinned {
    TMetricsScope Metrics{96, true};
    QWidget Form;
    TOstrelCustomFormEx* Skin;
    TOstrelWin10TitleTabs Tabs;

    explicit TSkinned(bool WithTabs = false) {
        Form.resize(600, 400);
        Form.setWindowTitle(QStringLiteral("Dravik "));
        Skin = new TOstrelCustomFormEx(&Form);
        Skin->Title()->SetNormalHeight(31);
        Skin->Title()->SetMaximizedHeight(26);
        Skin->Title()->Color()->SetStartColor(CaptionColor);
        Skin->Border()->SetColor(BorderColor);
        if (WithTabs) {
            Tabs.Options()->Padding()->SetLeft(200);
            Tabs.Options()->SetFixedItemWidth(true);
            Tabs.ItemOption()->SetMinWidth(150);
            Tabs.ItemOption()->SetMaxWidth(180);
            Tabs.ItemOption()->SetHeight(22);
            Tabs.Tabs()->Add()->SetText(QStringLiteral("批量发货"));
            Tabs.Tabs()->Add()->SetText(QStringLiteral("店铺管理"));
            Skin->SetTitleTabs(&Tabs);
        }
        Skin->SetActive(true);
        Form.show();
        Form.activateWindow();
        QApplication::setActiveWindow(&Form);
    }
    QImage Grab() { return Form.grab().toImage(); }
    void Send(QEvent::Type Type, QPoint Pt) {
        QMouseEvent E(Type, QPointF(Pt), Form.mapToGlobal(QPointF(Pt)), Qt::LeftButton,
                      Type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(&Form, &E);
    }
};

TColor Rgb(int R, int G, int B) {
    return TColor(R) | TColor(G) << 8 | TColor(B) << 16;
}

} // namespace

TEST(FormSkin, Geometry) {
    TSkinned S;
    EXPECT_TRUE(S.Form.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(S.Skin->CaptionHeight(), 29); // 31 x 96 / 100
    EXPECT_EQ(S.Skin->TitleRect(), TRect(2, 2, 598, 31));
    EXPECT_EQ(S.Skin->ClientAreaRect(), TRect(2, 31, 598, 398));
    EXPECT_EQ(S.Form.contentsRect(), QRect(2, 31, 596, 367));
    S.Skin->CalcSysButtons();
    // 180 x 30 strips of four frames give 43 x 28 buttons, ending Bw inside.
    EXPECT_EQ(S.Skin->SysButtonRect(sbp_MinBtn), TRect(469, 2, 512, 30));
    EXPECT_EQ(S.Skin->SysButtonRect(sbp_MaxBtn), TRect(512, 2, 555, 30));
    EXPECT_EQ(S.Skin->SysButtonRect(sbp_CloseBtn), TRect(555, 2, 598, 30));
    EXPECT_EQ(S.Skin->TabArea(), TRect(0, 0, 0, 0));
    // Without the maximise button the minimise button moves next to close.
    S.Skin->SetBorderIcons(biSystemMenu | biMinimize);
    S.Skin->CalcSysButtons();
    EXPECT_EQ(S.Skin->SysButtonRect(sbp_MinBtn), TRect(512, 2, 555, 30));
    EXPECT_EQ(S.Skin->SysButtonRect(sbp_MaxBtn).Width(), 0);
}

TEST(FormSkin, HitTestTable) {
    TSkinned S;
    struct {
        int X, Y, Code;
    } Cases[] = {
        {300, 15, HTCAPTION},   {300, 30, HTCAPTION},   {300, 31, HTCLIENT},
        {300, 200, HTCLIENT},   {469, 10, HTMINBUTTON}, {511, 10, HTMINBUTTON},
        {512, 10, HTMAXBUTTON}, {554, 29, HTMAXBUTTON}, {555, 2, HTCLOSE},
        {597, 29, HTCLOSE},     {560, 30, HTCAPTION},   {468, 10, HTCAPTION},
        {300, 0, HTTOP},        {300, 1, HTTOP},        {0, 200, HTLEFT},
        {1, 200, HTLEFT},       {599, 200, HTRIGHT},    {598, 200, HTRIGHT},
        {300, 399, HTBOTTOM},   {0, 0, HTTOPLEFT},      {599, 0, HTTOPRIGHT},
        {598, 10, HTTOPRIGHT},  {5, 399, HTBOTTOMLEFT}, {599, 399, HTBOTTOMRIGHT},
        {0, 390, HTBOTTOMLEFT}, {-1, 200, HTNOWHERE},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(S.Skin->HitTest(QPoint(C.X, C.Y)), C.Code) << C.X << "," << C.Y;
    // Without a caption there is no caption or button code anywhere.
    S.Skin->Title()->SetVisible(false);
    EXPECT_EQ(S.Skin->HitTest(QPoint(300, 10)), HTCLIENT);
    EXPECT_EQ(S.Skin->SysButtonAt(QPoint(560, 10)), sbp_none);
    EXPECT_EQ(S.Skin->HitTest(QPoint(300, 1)), HTTOP);
}

// Tab area and buttons are compared with window points: a tab's top row is
// the tab's, and the hover frame starts on the button's first column.
TEST(FormSkin, TabAreaAndButtonsUseWindowPoints) {
    TSkinned S(true);
    const TRect A = S.Skin->TabArea();
    EXPECT_EQ(A, TRect(2, 2, 459, 31));
    TRect Tab;
    S.Tabs.GetItemRect(0, Tab);
    const QPoint TopRow(A.Left + Tab.Left + 20, A.Top + Tab.Top);
    EXPECT_EQ(S.Skin->HitTest(TopRow), HTOBJECT);
    EXPECT_EQ(S.Skin->HitTest(TopRow - QPoint(0, 1)), HTCAPTION);
    EXPECT_EQ(S.Skin->HitTest(QPoint(A.Left + Tab.Left + 20, A.Top + Tab.Bottom - 3)), HTOBJECT);
    EXPECT_EQ(S.Skin->HitTest(QPoint(100, 15)), HTCAPTION); // free strip space

    S.Skin->NcMouseMove(QPoint(555, 15));
    EXPECT_EQ(S.Skin->SysBtnState(), sbs_CloseOver);
    S.Skin->NcMouseMove(QPoint(554, 15));
    EXPECT_EQ(S.Skin->SysBtnState(), sbs_MaxOver);
    S.Skin->NcMouseMove(QPoint(300, 15));
    EXPECT_EQ(S.Skin->SysBtnState(), sbs_none);
    EXPECT_TRUE(S.Skin->MouseInTab());
    S.Skin->NcMouseMove(QPoint(465, 15));
    EXPECT_FALSE(S.Skin->MouseInTab());
}

TEST(FormSkin, DoubleClickInTheTabAreaNeverMaximizes) {
    TSkinned S(true);
    int StripDblClicks = 0;
    S.Tabs.OnItemDblClick = [&](TObject*, int) { ++StripDblClicks; };
    TRect Tab;
    S.Tabs.GetItemRect(0, Tab);
    const TRect A = S.Skin->TabArea();
    for (QPoint P : {QPoint(A.Left + Tab.Left + 30, A.Top + Tab.Top + 5), QPoint(100, 15)}) {
        S.Send(QEvent::MouseButtonPress, P);
        S.Send(QEvent::MouseButtonRelease, P);
        S.Send(QEvent::MouseButtonDblClick, P);
        S.Send(QEvent::MouseButtonRelease, P);
        EXPECT_FALSE(S.Form.windowState() & Qt::WindowMaximized);
    }
    EXPECT_EQ(StripDblClicks, 1);
    // Free caption outside the tab area: maximise, and again: restore.
    S.Send(QEvent::MouseButtonDblClick, QPoint(465, 15));
    EXPECT_TRUE(S.Form.windowState() & Qt::WindowMaximized);
    S.Skin->CalcSysButtons();
    S.Send(QEvent::MouseButtonDblClick, QPoint(S.Skin->SysBtnLeft() - 5, 15));
    EXPECT_FALSE(S.Form.windowState() & Qt::WindowMaximized);
}

TEST(FormSkin, PaintsCaptionBorderAndButtonFrames) {
    TSkinned S;
    QImage Img = S.Grab();
    EXPECT_TRUE(PixelIs(Img, 300, 15, CaptionColor));
    for (QPoint P : {QPoint(300, 0), QPoint(300, 1), QPoint(0, 200), QPoint(1, 200),
                     QPoint(599, 200), QPoint(598, 200), QPoint(300, 399), QPoint(300, 398)})
        EXPECT_TRUE(PixelIs(Img, P.x(), P.y(), BorderColor));
    EXPECT_FALSE(PixelIs(Img, 300, 200, BorderColor));
    EXPECT_FALSE(PixelIs(Img, 2, 200, BorderColor));
    // Normal frames are clear: the caption shows through.
    EXPECT_TRUE(PixelIs(Img, 560, 6, CaptionColor));
    EXPECT_TRUE(PixelIs(Img, 475, 6, CaptionColor));
    // Hover: frame 1 of the close strip; pressed: frame 2.
    S.Skin->NcMouseMove(QPoint(560, 15));
    Img = S.Grab();
    EXPECT_TRUE(PixelIs(Img, 560, 6, Rgb(232, 17, 35)));
    EXPECT_TRUE(PixelIs(Img, 520, 6, CaptionColor));
    S.Skin->NcLButtonDown(QPoint(560, 15), QPoint());
    EXPECT_EQ(S.Skin->SysBtnState(), sbs_CloseDown);
    EXPECT_TRUE(PixelIs(S.Grab(), 560, 6, Rgb(241, 112, 122)));
    S.Skin->NcMouseMove(QPoint(520, 15));
    EXPECT_TRUE(PixelIs(S.Grab(), 520, 6, Rgb(229, 229, 229)));
    S.Skin->NcMouseLeave();
    EXPECT_EQ(S.Skin->SysBtnState(), sbs_none);
    EXPECT_TRUE(PixelIs(S.Grab(), 520, 6, CaptionColor));
}

TEST(FormSkin, HiddenCaptionKeepsTheBorderOutOfTheClientArea) {
    TSkinned S;
    S.Skin->Title()->SetVisible(false);
    QImage Img(600, 400, QImage::Format_ARGB32);
    Img.fill(ToQColor(ClientMark));
    {
        QPainter P(&Img);
        S.Skin->PaintNonClient(P);
    }
    EXPECT_TRUE(PixelIs(Img, 300, 200, ClientMark));
    EXPECT_TRUE(PixelIs(Img, 300, 2, ClientMark));
    EXPECT_TRUE(PixelIs(Img, 300, 1, BorderColor));
    EXPECT_TRUE(PixelIs(Img, 0, 200, BorderColor));
}

TEST(FormSkin, MaximizedHasNoFrame) {
    TSkinned S;
    S.Skin->NcLButtonDown(QPoint(530, 15), QPoint());
    S.Skin->NcLButtonUp(QPoint(530, 15));
    ASSERT_TRUE(S.Form.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(S.Skin->CaptionHeight(), 26 * 96 / 100 + 4 - 2);
    const QImage Img = S.Grab();
    const int W = Img.width(), H = Img.height();
    for (QPoint P :
         {QPoint(0, H / 2), QPoint(W - 1, H / 2), QPoint(W / 2, H - 1), QPoint(W / 2, 0)})
        EXPECT_FALSE(PixelIs(Img, P.x(), P.y(), BorderColor)) << P.x() << "," << P.y();
    S.Skin->CalcSysButtons();
    // The buttons move Framesize left (close: 4) and 2 down.
    EXPECT_EQ(S.Skin->SysButtonRect(sbp_CloseBtn), TRect(W - 2 - 43 - 4, 4, W - 2 - 4, 32));
    S.Skin->NcLButtonDown(QPoint(W - 100, 15), QPoint());
    S.Skin->NcLButtonUp(QPoint(S.Skin->SysButtonRect(sbp_MaxBtn).Left + 5, 15));
    EXPECT_FALSE(S.Form.windowState() & Qt::WindowMaximized);
}

TEST(FormSkin, CloseButtonClosesOnReleaseOverIt) {
    TSkinned S;
    // Pressed on close, released on the caption: nothing.
    S.Send(QEvent::MouseButtonPress, QPoint(570, 15));
    S.Send(QEvent::MouseButtonRelease, QPoint(300, 15));
    EXPECT_TRUE(S.Form.isVisible());
    EXPECT_EQ(S.Skin->SysBtnState(), sbs_none);
    S.Send(QEvent::MouseButtonPress, QPoint(570, 15));
    S.Send(QEvent::MouseButtonRelease, QPoint(570, 15));
    EXPECT_FALSE(S.Form.isVisible());
}

TEST(FormSkin, InactiveWindowShowsNoHover) {
    TSkinned S;
    QWidget Other;
    Other.show();
    Other.activateWindow();
    QApplication::setActiveWindow(&Other);
    ASSERT_FALSE(S.Form.isActiveWindow());
    S.Skin->NcMouseMove(QPoint(560, 15));
    EXPECT_EQ(S.Skin->SysBtnState(), sbs_none);
}

// Where the window system cannot move or size the window, the skin follows
// the mouse itself once it has moved past the drag distance.
TEST(FormSkin, CaptionMovesAndEdgesSizeTheWindow) {
    TSkinned S;
    S.Form.move(100, 100);
    const QRect G0 = S.Form.geometry();
    auto Drag = [&](QPoint From, QPoint By) {
        const QPoint Global = S.Form.mapToGlobal(From);
        auto Event = [&](QEvent::Type T, QPoint Gp, Qt::MouseButtons Buttons) {
            QMouseEvent E(T, QPointF(S.Form.mapFromGlobal(Gp)), QPointF(Gp), Qt::LeftButton,
                          Buttons, Qt::NoModifier);
            QApplication::sendEvent(&S.Form, &E);
        };
        Event(QEvent::MouseButtonPress, Global, Qt::LeftButton);
        Event(QEvent::MouseMove, Global + By / 2, Qt::LeftButton);
        Event(QEvent::MouseMove, Global + By, Qt::LeftButton);
        Event(QEvent::MouseButtonRelease, Global + By, Qt::NoButton);
    };
    Drag(QPoint(300, 15), QPoint(40, 30));
    EXPECT_EQ(S.Form.geometry(), G0.translated(40, 30));
    Drag(QPoint(599, 200), QPoint(50, 0));
    EXPECT_EQ(S.Form.width(), 650);
    Drag(QPoint(300, 399), QPoint(0, -60));
    EXPECT_EQ(S.Form.height(), 340);
    EXPECT_EQ(S.Form.pos(), G0.topLeft() + QPoint(40, 30));
    // The client area follows the new size.
    EXPECT_EQ(S.Form.contentsRect(), QRect(2, 31, 646, 307));
}

// The main window's client area is covered by its pages: moving from a
// caption button or a tab down into a child widget ends their hover, as the
// window system delivers the move (no leave of the window, no move over
// uncovered client area).
TEST(FormSkin, HoverEndsWhenThePointerEntersAChild) {
    TSkinned S(true);
    auto* Page = new QWidget(&S.Form);
    Page->setGeometry(S.Form.contentsRect());
    Page->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&S.Form));
    QWindow* Win = S.Form.windowHandle();
    const TRect A = S.Skin->TabArea();
    TRect Tab;
    S.Tabs.GetItemRect(0, Tab);
    const QPoint OnTab(A.Left + Tab.Left + 20, A.Top + Tab.Top + 4);
    const TColor TabOver = Rgb(216, 234, 249), TabIdle = 0xF0F0F0;
    struct {
        const char* Name;
        QPoint At;
        TsysBtnState Hovered;
        TColor Over, Idle; // the look at At while hovered and after
    } Cases[] = {
        {"close", QPoint(560, 15), sbs_CloseOver, Rgb(232, 17, 35), CaptionColor},
        {"minimise", QPoint(475, 15), sbs_Minover, Rgb(229, 229, 229), CaptionColor},
        {"tab", OnTab, sbs_none, TabOver, TabIdle},
    };
    for (const auto& C : Cases) {
        QTest::mouseMove(Win, QPoint(300, 200));
        QTest::mouseMove(Win, C.At);
        EXPECT_EQ(S.Skin->SysBtnState(), C.Hovered) << C.Name;
        EXPECT_TRUE(PixelIs(S.Grab(), C.At.x(), C.At.y(), C.Over)) << C.Name;
        QTest::mouseMove(Win, C.At + QPoint(0, 25)); // into the page
        EXPECT_EQ(S.Skin->SysBtnState(), sbs_none) << C.Name;
        EXPECT_FALSE(S.Skin->MouseInTab()) << C.Name;
        EXPECT_TRUE(PixelIs(S.Grab(), C.At.x(), C.At.y(), C.Idle)) << C.Name;
    }
}

// The main window's strip goes before its skin: the skin forgets it and
// goes on with a plain caption. A strip that outlives its skin goes on
// without it.
TEST(FormSkin, ForgetsATitleStripThatGoes) {
    TSkinned S;
    auto Tabs = std::make_unique<TOstrelWin10TitleTabs>();
    Tabs->Tabs()->Add()->SetText(QStringLiteral("批量发货"));
    S.Skin->SetTitleTabs(Tabs.get());
    ASSERT_EQ(S.Skin->TabArea(), TRect(2, 2, 459, 31));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&S.Form));
    QWindow* Win = S.Form.windowHandle();
    QTest::mouseMove(Win, QPoint(300, 200));
    QTest::mouseMove(Win, QPoint(300, 15));
    ASSERT_TRUE(S.Skin->MouseInTab());
    Tabs.reset();
    EXPECT_EQ(S.Skin->TitleTabs(), nullptr);
    EXPECT_FALSE(S.Skin->MouseInTab());
    EXPECT_EQ(S.Skin->TabArea(), TRect(0, 0, 0, 0));
    EXPECT_EQ(S.Skin->HitTest(QPoint(300, 15)), HTCAPTION);
    // Over the caption where the strip was, then into the page.
    QTest::mouseMove(Win, QPoint(310, 15));
    QTest::mouseMove(Win, QPoint(310, 200));
    EXPECT_TRUE(PixelIs(S.Grab(), 300, 15, CaptionColor));

    auto Late = std::make_unique<TOstrelWin10TitleTabs>();
    {
        QWidget Form;
        auto* Skin = new TOstrelCustomFormEx(&Form);
        Skin->SetTitleTabs(Late.get());
        Skin->SetActive(true);
    }
    Late->repaint();
    int Width = 0;
    Late->OnGetWidth(Late.get(), Width);
    EXPECT_EQ(Width, 0);
    Late.reset();
}

// Maximised by its button, the window is painted to its edges: the page
// reaches the sides and the bottom, the caption the top and the corners,
// and the caption text keeps its place.
TEST(FormSkin, MaximizedWindowIsPaintedToItsEdges) {
    TSkinned S;
    auto* Page = new QWidget(&S.Form);
    QPalette Pal = Page->palette();
    Pal.setColor(QPalette::Window, ToQColor(ClientMark));
    Page->setPalette(Pal);
    Page->setAutoFillBackground(true);
    auto* Layout = new QVBoxLayout(&S.Form);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->addWidget(Page);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&S.Form));
    // The first column of the caption text, left of the buttons.
    auto TextStart = [&](const QImage& Img) {
        for (int x = 0; x < 200; ++x)
            for (int y = 0; y < S.Skin->ClientAreaRect().Top; ++y)
                if (!PixelIs(Img, x, y, CaptionColor) && !PixelIs(Img, x, y, BorderColor))
                    return x;
        return -1;
    };
    const int NormalStart = TextStart(S.Grab());
    ASSERT_GT(NormalStart, 0);

    S.Skin->CalcSysButtons();
    const TRect Max = S.Skin->SysButtonRect(sbp_MaxBtn);
    QTest::mouseClick(S.Form.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(Max.Left + 10, Max.Top + 10));
    ASSERT_TRUE(S.Form.windowState() & Qt::WindowMaximized);
    const QImage Img = S.Grab();
    const int W = Img.width(), H = Img.height();
    for (QPoint P : {QPoint(0, H / 2), QPoint(1, H / 2), QPoint(W - 1, H / 2), QPoint(W - 2, H / 2),
                     QPoint(W / 2, H - 1), QPoint(W / 2, H - 2), QPoint(0, H - 1)})
        EXPECT_TRUE(PixelIs(Img, P.x(), P.y(), ClientMark)) << P.x() << "," << P.y();
    for (QPoint P : {QPoint(0, 0), QPoint(1, 1), QPoint(W / 2, 0), QPoint(0, 15), QPoint(W - 1, 0),
                     QPoint(W - 1, 15)})
        EXPECT_TRUE(PixelIs(Img, P.x(), P.y(), CaptionColor)) << P.x() << "," << P.y();
    EXPECT_EQ(TextStart(Img), NormalStart);
    // What shows as caption acts as caption.
    EXPECT_EQ(S.Skin->HitTest(QPoint(W / 2, 0)), HTCAPTION);
    EXPECT_EQ(S.Skin->HitTest(QPoint(0, 15)), HTCAPTION);
}

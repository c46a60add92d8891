// Colour buttons: fill, border and font by mouse state, the crystal look,
// the icon layouts, and that they still behave as push buttons.
#include "buttons.h"
#include "controls_test_util.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>

namespace {

// Builds a left-button event at Pt in widget coordinates. On release the held-buttons set is empty
// because the button has gone up. sendEvent delivers it at once, without going through the window
// system, so the state can be read on the next line.
void SendMouse(QWidget* W, QEvent::Type Type, QPoint Pt) {
    QMouseEvent E(Type, QPointF(Pt), W->mapToGlobal(QPointF(Pt)), Qt::LeftButton,
                  Type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                  Qt::NoModifier);
    QApplication::sendEvent(W, &E);
}

// An enter event at (1, 1), delivered at once, so the control counts the mouse as over it without
// moving a real cursor.
void SendEnter(QWidget* W) {
    QEnterEvent E(QPointF(1, 1), QPointF(1, 1), W->mapToGlobal(QPointF(1, 1)));
    QApplication::sendEvent(W, &E);
}

} // namespace

// The four cases run in order on one button, so each state is entered on top of the one before it:
// hover is an enter event, pressed is a press while hovered, and disabled is set while still
// pressed. The frame is checked at (0, 0) and (159, 23), the corners of the 160 x 24 default size,
// and the fill at (1, 1) and inside. The normal case compares with ColorToRGB(clBtnFace) because
// the pixels hold the converted system colour.
TEST(ColorButton, StatesPaintTheirFillAndBorder) {
    TOstrelAdvIconButton B;
    B.setText(QStringLiteral("获取订单"));
    struct {
        const char* Name;
        std::function<void()> Enter;
        TColor Fill;
        TColor Frame; // on the outermost pixels
    } Cases[] = {
        {"normal", [] {}, ColorToRGB(clBtnFace), ColorToRGB(clBtnFace)},
        {"hover", [&] { SendEnter(&B); }, 0xF2E6D8, 0xF2DCC1},
        {"pressed", [&] { SendMouse(&B, QEvent::MouseButtonPress, QPoint(5, 5)); }, 0xF3DCC0,
         0xF5C891},
        {"disabled", [&] { B.setEnabled(false); }, 0xA0A0A0, 0xA0A0A0},
    };
    for (const auto& C : Cases) {
        C.Enter();
        const QImage Img = B.RenderImage();
        EXPECT_TRUE(PixelIs(Img, 0, 0, C.Frame)) << C.Name;
        EXPECT_TRUE(PixelIs(Img, 159, 23, C.Frame)) << C.Name;
        EXPECT_TRUE(PixelIs(Img, 1, 1, C.Fill)) << C.Name;
        EXPECT_TRUE(PixelIs(Img, 150, 12, C.Fill)) << C.Name;
    }
}

// Both states get a black fill so that only the caption can make white or red pixels. More than 10
// exact pixels of a colour means the caption was drawn in that state's font colour, and none of
// the other colour means the other font was not used. Only exact matches count, so anti-aliased
// edges add nothing.
TEST(ColorButton, CaptionFontFollowsTheState) {
    TOstrelAdvIconButton B;
    B.resize(100, 30);
    B.setText(QStringLiteral("登录"));
    B.CaptionOption()->SetAlignment(taCenter);
    B.CaptionOption()->Fonts()->Normal()->SetColor(clWhite);
    B.CaptionOption()->Fonts()->Disable()->SetColor(clRed);
    B.Colors()->SetNormal(clBlack);
    B.Colors()->SetDisable(clBlack);
    auto Count = [](const QImage& Img, TColor C) {
        int N = 0;
        for (int y = 0; y < Img.height(); ++y)
            for (int x = 0; x < Img.width(); ++x)
                N += PixelColor(Img, x, y) == C;
        return N;
    };
    const QImage Normal = B.RenderImage();
    EXPECT_GT(Count(Normal, clWhite), 10);
    EXPECT_EQ(Count(Normal, clRed), 0);
    B.setEnabled(false);
    const QImage Disabled = B.RenderImage();
    EXPECT_GT(Count(Disabled, clRed), 10);
    EXPECT_EQ(Count(Disabled, clWhite), 0);
}

// At 8 pixels high the button is under the 10 below which rounded corners are less than a pixel.
// The middle of the top row must still carry the border colour, and row 4 the fill.
TEST(ColorButton, RoundBorderOnASmallButtonIsDrawn) {
    TOstrelAdvIconButton B;
    B.resize(60, 8);
    B.Border()->SetRoundBorder(true);
    B.Colors()->SetNormal(0x00FF00);
    B.Border()->Color()->SetNormal(0x0000FF);
    const QImage Img = B.RenderImage();
    EXPECT_TRUE(PixelIs(Img, 30, 0, 0x0000FF));
    EXPECT_TRUE(PixelIs(Img, 30, 4, 0x00FF00));
}

// Layout fills the icon and caption rects without painting. With no icon the caption is the button
// inset by the default caption margins (8, 3): 160 - 8 = 152 and 24 - 3 = 21. With a 16 x 16 icon,
// is_Left centres it vertically at y (24 - 16) / 2 = 4 and moves the caption to x 30. is_Top and
// is_AbsCenter centre it at x (160 - 16) / 2 = 72 and push the caption top to 25 and 23.
TEST(ColorButton, IconLayouts) {
    TOstrelAdvIconButton B; // 160 x 24
    TRect Icon, Cap;
    B.Layout(Icon, Cap);
    EXPECT_EQ(Cap, TRect(8, 3, 152, 21)); // no icon: the caption keeps its place
    TPicture Pic;
    Pic.SetGraphic(FilledImage(16, 16, clRed));
    B.Icon()->SetIcon(&Pic);
    struct {
        TIconLayStyle Style;
        TRect Icon;
        TRect Caption;
    } Cases[] = {
        {is_Left, TRect(3, 4, 19, 20), TRect(30, 3, 152, 21)},
        {is_Top, TRect(72, 3, 88, 19), TRect(8, 25, 152, 21)},
        {is_AbsCenter, TRect(72, 4, 88, 20), TRect(8, 23, 152, 21)},
    };
    for (const auto& C : Cases) {
        B.Icon()->SetIconLayStyle(C.Style);
        B.Layout(Icon, Cap);
        EXPECT_EQ(Icon, C.Icon) << C.Style;
        EXPECT_EQ(Cap, C.Caption) << C.Style;
    }
    // (10, 12) lies inside the is_Left icon rect (3, 4, 19, 20), so the red fixture must show
    // there.
    B.Icon()->SetIconLayStyle(is_Left);
    EXPECT_TRUE(PixelIs(B.RenderImage(), 10, 12, clRed));
}

// The parent is filled with QColor(0, 0, 255), which is 0xFF0000 in TColor order with red in the
// low byte. A disabled crystal button draws nothing of its own, so the rendered pixel is the
// parent's colour.
TEST(ColorButton, CrystalShowsItsImageAndNothingWhenDisabled) {
    QWidget Parent;
    Parent.resize(200, 60);
    QPalette Pal = Parent.palette();
    Pal.setColor(QPalette::Window, QColor(0, 0, 255));
    Parent.setPalette(Pal);
    Parent.setAutoFillBackground(true);
    TOstrelAdvIconButton B(&Parent);
    B.SetCrystalButton(true);
    // The generated normal image: a one-pixel rim round a flat fill.
    const QImage Normal = B.RenderImage();
    EXPECT_TRUE(PixelIs(Normal, 80, 12, 0xFCF6F0));
    B.setEnabled(false);
    EXPECT_TRUE(PixelIs(B.RenderImage(), 80, 12, 0xFF0000));
}

// The press after an enter gives ms_Down. The release inside fires clicked once and returns to
// ms_Over because the mouse is still counted as over the button. click() then fires the signal
// again without any mouse events.
TEST(ColorButton, ClicksLikeAPushButton) {
    TOstrelAdvIconButton B;
    int Clicked = 0;
    QObject::connect(&B, &QPushButton::clicked, [&] { ++Clicked; });
    SendEnter(&B);
    SendMouse(&B, QEvent::MouseButtonPress, QPoint(5, 5));
    EXPECT_EQ(B.MouseState(), ms_Down);
    SendMouse(&B, QEvent::MouseButtonRelease, QPoint(5, 5));
    EXPECT_EQ(Clicked, 1);
    EXPECT_EQ(B.MouseState(), ms_Over);
    B.click();
    EXPECT_EQ(Clicked, 2);
}

// The caption set through the control set is the text the button draws
// (and the push button's own text), both ways.
TEST(ColorButton, SetCaptionIsWhatTheButtonDraws) {
    TOstrelAdvIconButton B;
    B.resize(100, 30);
    B.Colors()->SetNormal(clBlack);
    B.CaptionOption()->Fonts()->Normal()->SetColor(clWhite);
    // grab() paints the whole widget, so white pixels on the black fill appear only when a caption
    // is drawn.
    auto WhitePixels = [&] {
        const QImage Img = B.grab().toImage();
        int N = 0;
        for (int y = 0; y < Img.height(); ++y)
            for (int x = 0; x < Img.width(); ++x)
                N += PixelColor(Img, x, y) == clWhite;
        return N;
    };
    EXPECT_EQ(WhitePixels(), 0);
    B.SetCaption(QStringLiteral("登录"));
    EXPECT_GT(WhitePixels(), 10);
    EXPECT_EQ(B.text(), QStringLiteral("登录"));
    B.setText(QStringLiteral("取消"));
    EXPECT_EQ(B.Caption(), QStringLiteral("取消"));
    // An empty caption removes the drawn text again.
    B.SetCaption(QString());
    EXPECT_EQ(WhitePixels(), 0);
}

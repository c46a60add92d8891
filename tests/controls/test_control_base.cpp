// Colour sets, option objects and the state control: which writes report a
// change, what Assign copies, and the mouse-state machine.
#include "controls_test_util.h"
#include "control_base.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>

namespace {

// Counts OnChange calls of one object.
struct TChangeCounter {
    // Count is the number of calls and LastSender the sender of the latest one.
    int Count = 0;
    TObject* LastSender = nullptr;
    // The handler keeps a pointer to this counter, so the counter must outlive every object the
    // handler is given to.
    TNotifyEvent Handler() {
        return [this](TObject* Sender) {
            ++Count;
            LastSender = Sender;
        };
    }
};

// Repaint only counts instead of painting, so tests can see which writes ask for a repaint.
class TCountingControl : public TCustomOnePictureControl {
  public:
    int Repaints = 0;
    void Repaint() override { ++Repaints; }
};

// Same helper as the button tests: synchronous delivery, with no buttons held once the button is
// released.
void SendMouse(QWidget* W, QEvent::Type Type, QPoint Pt) {
    QMouseEvent E(Type, QPointF(Pt), W->mapToGlobal(QPointF(Pt)), Qt::LeftButton,
                  Type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                  Qt::NoModifier);
    QApplication::sendEvent(W, &E);
}

void SendEnter(QWidget* W) {
    QEnterEvent E(QPointF(1, 1), QPointF(1, 1), W->mapToGlobal(QPointF(1, 1)));
    QApplication::sendEvent(W, &E);
}

} // namespace

// Each case gets a fresh set and counter. Only Normal, Active and Disable call OnChange. Pushed,
// Focused and an Assign from a tab colour set change values silently. Focused is reached by a cast
// because the lambdas take the base type.
TEST(StateColors, OnlyNormalActiveAndDisableNotify) {
    struct {
        const char* Slot;
        std::function<void(T4StateColor&)> Write;
        int Changes;
    } Cases[] = {
        {"Normal", [](T4StateColor& C) { C.SetNormal(1); }, 1},
        {"Active", [](T4StateColor& C) { C.SetActive(1); }, 1},
        {"Disable", [](T4StateColor& C) { C.SetDisable(1); }, 1},
        {"Pushed", [](T4StateColor& C) { C.SetPushed(1); }, 0},
        {"Focused", [](T4StateColor& C) { static_cast<TEdit4StateColor&>(C).SetFocused(1); }, 0},
        {"Assign",
         [](T4StateColor& C) {
             TTabItemColor O;
             C.Assign(&O);
         },
         0},
    };
    for (const auto& Case : Cases) {
        TEdit4StateColor C;
        TChangeCounter N;
        C.OnChange = N.Handler();
        Case.Write(C);
        EXPECT_EQ(N.Count, Case.Changes) << Case.Slot;
    }
}

// Assign between colour sets maps slots by position. The tab set's Normal, Active, Pushed and Over
// become the border set's Normal, Active, Focused and Disable. A gradient colour is not such a
// set, so Assign throws EConvertError in either direction.
TEST(StateColors, DefaultsAndViewsShareOneLayout) {
    TButton4StateColor B;
    EXPECT_EQ(B.Normal(), 0xF7F6F5u);
    EXPECT_EQ(B.Active(), 0xFFF3E5u);
    EXPECT_EQ(B.Pushed(), 0xE7E0C9u);
    EXPECT_EQ(B.Disable(), clNone);

    TTabItemColor Tab;
    Tab.SetNormal(1);
    Tab.SetActive(2);
    Tab.SetPushed(3);
    Tab.SetOver(4);
    TBord4StateColor Bord;
    Bord.Assign(&Tab);
    EXPECT_EQ(Bord.Normal(), 1u);
    EXPECT_EQ(Bord.Active(), 2u);
    EXPECT_EQ(Bord.Focused(), 3u);
    EXPECT_EQ(Bord.Disable(), 4u);

    TGradientColor G;
    EXPECT_THROW(Bord.Assign(&G), EConvertError);
    EXPECT_THROW(G.Assign(&Bord), EConvertError);
}

// SetWidth(1) reports nothing, so 1 is the default width, and only a real change is reported.
// SetBorderLayout reports even when the value is the same. Neither SetRoundBorder(false) nor a
// write to the border's own colour set raises the count. SetColor reports once and copies the
// other set's values.
TEST(OptionObjects, ChangeNotificationsFollowTheirRules) {
    TEditBorderOption Border;
    TChangeCounter N;
    Border.OnChange = N.Handler();
    Border.SetWidth(1); // unchanged: nothing
    EXPECT_EQ(N.Count, 0);
    Border.SetWidth(2);
    EXPECT_EQ(N.Count, 1);
    Border.SetBorderLayout(Border.BorderLayout()); // unchanged: still reported
    EXPECT_EQ(N.Count, 2);
    Border.SetRoundBorder(false);
    Border.Color()->SetActive(7); // the border's colours have no handler
    EXPECT_EQ(N.Count, 2);
    TBord4StateColor Other;
    Border.SetColor(&Other);
    EXPECT_EQ(N.Count, 3);
    EXPECT_EQ(Border.Color()->Active(), Other.Active());

    // A change to the Active caption font is not relayed, while one to the Normal font is, with
    // the caption option as sender. Margin edits and replacement, SetVisible and SetAlignment each
    // add one.
    TCaptionOption Caption;
    TChangeCounter C;
    Caption.OnChange = C.Handler();
    TFont Font;
    Caption.Fonts()->SetActive(&Font);
    EXPECT_EQ(C.Count, 0);
    Caption.Fonts()->SetNormal(&Font); // relayed, sender the caption option
    EXPECT_EQ(C.Count, 1);
    EXPECT_EQ(C.LastSender, &Caption);
    Caption.Margins()->SetLeft(20);
    EXPECT_EQ(C.Count, 2);
    TMargins M(1, 2, 3, 4);
    Caption.SetMargins(&M);
    EXPECT_EQ(C.Count, 3);
    Caption.SetVisible(true);
    Caption.SetAlignment(taCenter);
    EXPECT_EQ(C.Count, 5);
}

// The border option's Assign copies width, roundness and layout but leaves its colour set at the
// default. The caption option's Assign copies alignment, visibility, margins and fonts. Neither
// raises OnChange. A fresh caption has margins 8 and 3 and is hidden.
TEST(OptionObjects, AssignCopiesItsOwnFieldsOnlyAndSilently) {
    TButtonBorderOption From, To;
    From.SetWidth(3);
    From.SetRoundBorder(false);
    From.SetBorderLayout(bl_top);
    From.Color()->SetNormal(0x111111);
    TChangeCounter N;
    To.OnChange = N.Handler();
    To.Assign(&From);
    EXPECT_EQ(To.Width(), 3);
    EXPECT_FALSE(To.RoundBorder());
    EXPECT_EQ(To.BorderLayout(), bl_top);
    EXPECT_EQ(To.Color()->Normal(), 14277081u); // the colour stays
    EXPECT_EQ(N.Count, 0);

    TCaptionOption A, B;
    A.SetAlignment(taRightJustify);
    A.SetVisible(true);
    A.Margins()->SetBounds(1, 2, 3, 4);
    A.Fonts()->Active()->SetSize(20);
    TChangeCounter CB;
    B.OnChange = CB.Handler();
    B.Assign(&A);
    EXPECT_EQ(B.Alignment(), taRightJustify);
    EXPECT_TRUE(B.Visible());
    EXPECT_EQ(B.Margins()->Bottom(), 4);
    EXPECT_EQ(B.Fonts()->Active()->Size(), 20);
    EXPECT_EQ(CB.Count, 0);
    EXPECT_THROW(B.Assign(&From), EConvertError);

    TCaptionOption Fresh;
    EXPECT_EQ(Fresh.Margins()->Left(), 8);
    EXPECT_EQ(Fresh.Margins()->Top(), 3);
    EXPECT_FALSE(Fresh.Visible());
}

// Pushed does not notify, so it does not repaint, while Normal, Active and Disable repaint once
// each. With FourState off, colour writes and SetColors stop repainting. A null picture does not
// repaint, but a real one does.
TEST(StateControl, ColourSlotsRepaintOnlyWhenTheyNotifyAndFourState) {
    TCountingControl C;
    C.Colors()->SetPushed(1);
    EXPECT_EQ(C.Repaints, 0);
    C.Colors()->SetNormal(1);
    C.Colors()->SetActive(1);
    C.Colors()->SetDisable(1);
    EXPECT_EQ(C.Repaints, 3);
    C.SetFourState(false);
    C.Colors()->SetNormal(2);
    TButton4StateColor Other;
    C.SetColors(&Other);
    EXPECT_EQ(C.Repaints, 3);
    TPicture P;
    C.SetPicture(nullptr);
    EXPECT_EQ(C.Repaints, 3);
    C.SetPicture(&P); // repaints whatever FourState is
    EXPECT_EQ(C.Repaints, 4);
}

// The control is made with new and parented so that Parent's destructor deletes it. At 50 pixels
// wide, a release at x 80 falls outside it, so the state drops to ms_Normal and no click fires.
// Setting OnClick between press and release still counts, so the click is raised on release.
TEST(StateControl, MouseStateMachine) {
    QWidget Parent;
    Parent.resize(200, 100);
    auto* C = new TCountingControl;
    C->setParent(&Parent);
    C->setGeometry(10, 10, 50, 20);
    EXPECT_EQ(C->MouseState(), ms_Normal);
    SendEnter(C);
    EXPECT_EQ(C->MouseState(), ms_Over);
    SendMouse(C, QEvent::MouseButtonPress, QPoint(5, 5));
    EXPECT_EQ(C->MouseState(), ms_Down);
    int Clicks = 0;
    C->OnClick = [&](TObject*) { ++Clicks; };
    SendMouse(C, QEvent::MouseButtonRelease, QPoint(5, 5));
    EXPECT_EQ(C->MouseState(), ms_Over);
    EXPECT_EQ(Clicks, 1);
    SendMouse(C, QEvent::MouseButtonPress, QPoint(5, 5));
    SendMouse(C, QEvent::MouseButtonRelease, QPoint(80, 5)); // released outside
    EXPECT_EQ(C->MouseState(), ms_Normal);
    EXPECT_EQ(Clicks, 1);

    SendEnter(C);
    C->setEnabled(false);
    EXPECT_EQ(C->MouseState(), ms_Disable);
    C->setEnabled(true); // even with the mouse still over it
    EXPECT_EQ(C->MouseState(), ms_Normal);

    // A click handler that disables the control leaves it disabled.
    C->OnClick = [&](TObject*) { C->setEnabled(false); };
    SendMouse(C, QEvent::MouseButtonPress, QPoint(5, 5));
    SendMouse(C, QEvent::MouseButtonRelease, QPoint(5, 5));
    EXPECT_EQ(C->MouseState(), ms_Disable);
}

// With FourState off, a caption write repaints only when the text changes: two writes of "a" give
// one repaint.
TEST(StateControl, CaptionChangeRepaintsAndDesignFrameColour) {
    TCountingControl C;
    C.SetFourState(false);
    C.SetCaption(QStringLiteral("a"));
    C.SetCaption(QStringLiteral("a"));
    EXPECT_EQ(C.Repaints, 1);

    // The design frame is a one-pixel outline of colour 4241017 on both outer corners, with the
    // inside left white.
    QImage Img = FilledImage(20, 10, clWhite);
    {
        QPainter P(&Img);
        DrawDesignFrame(P, TRect(0, 0, 20, 10));
    }
    EXPECT_TRUE(PixelIs(Img, 0, 0, 4241017));
    EXPECT_TRUE(PixelIs(Img, 19, 9, 4241017));
    EXPECT_TRUE(PixelIs(Img, 10, 5, clWhite));
}

// Each case gets a fresh gradient and icon option sharing one counter. Replacing the icon picture
// is reported, but changing the content of the current picture is not.
TEST(OptionObjects, GradientIconAndOffsetWrites) {
    struct {
        const char* Name;
        std::function<void(TGradientColor&, TIconOption&)> Write;
        int Changes;
    } Cases[] = {
        {"StartColor", [](auto& G, auto&) { G.SetStartColor(1); }, 1},
        {"EndColor", [](auto& G, auto&) { G.SetEndColor(1); }, 1},
        {"Style", [](auto& G, auto&) { G.SetStyle(gs_Vertical); }, 1},
        {"Icon",
         [](auto&, auto& I) {
             TPicture P;
             I.SetIcon(&P);
         },
         1},
        {"Size", [](auto&, auto& I) { I.SetSize(16); }, 1},
        {"Visible", [](auto&, auto& I) { I.SetVisible(true); }, 1},
        {"Icon content",
         [](auto&, auto& I) { I.Icon()->SetGraphic(QImage(2, 2, QImage::Format_ARGB32)); }, 0},
    };
    for (const auto& C : Cases) {
        TGradientColor G;
        TIconOption I;
        TChangeCounter N;
        G.OnChange = N.Handler();
        I.OnChange = N.Handler();
        C.Write(G, I);
        EXPECT_EQ(N.Count, C.Changes) << C.Name;
    }
    TGradientColor G;
    EXPECT_EQ(G.StartColor(), 0xFFFFFFu);
    EXPECT_EQ(G.EndColor(), 0x666666u);
    EXPECT_EQ(G.Style(), gs_Horizontal);

    // TIconOption's Assign copies visibility, size and the picture itself, checked by the 3-pixel
    // width. TTextOffset's Assign copies X and Y and rejects a gradient with EConvertError.
    TIconOption From, To;
    From.SetVisible(false);
    From.SetSize(24);
    From.Icon()->SetGraphic(QImage(3, 3, QImage::Format_ARGB32));
    To.Assign(&From);
    EXPECT_FALSE(To.Visible());
    EXPECT_EQ(To.Size(), 24);
    EXPECT_EQ(To.Icon()->Graphic().width(), 3);

    TTextOffset A, B;
    A.SetX(4);
    A.SetY(-2);
    B.Assign(&A);
    EXPECT_EQ(B.X(), 4);
    EXPECT_EQ(B.Y(), -2);
    EXPECT_THROW(B.Assign(&G), EConvertError);
}

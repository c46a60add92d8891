/*
 * Implements the caption, caption-text and border settings, and the skin that turns a top-level
 * widget frameless and acts as its non-client area. SetActive must run before anything else: it
 * saves the window's flags and margins, makes the window frameless, installs the skin as the
 * window's event filter and sets the contents margins to NonClientMargins. The filter sends mouse
 * events through HitTest to the Nc handlers, which pass them to the title tab strip in strip
 * coordinates, light and fire the system buttons, or start a move or resize through BeginDrag and
 * DragTo. Button sizes and places are shared mutable state that CalcSysButtons works out again
 * before each hit test. A second, application-wide filter runs only while the caption is hovered.
 */
#include "form_skin.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QStyleHints>
#include <QWindow>

namespace AdvForms {

// The window system's caption height at 96 pixels per inch.
constexpr int KSystemCaptionHeight = 23;

// Heights are 25 and 21 at 96 pixels per inch. Each button picture is loaded from a PNG resource,
// and a missing resource raises EResNotFound.
TTitleOption::TTitleOption()
    : FNormalHeight(KSystemCaptionHeight + 2), FMaximizedHeight(KSystemCaptionHeight - 2) {
    FColor.SetStartColor(clActiveCaption);
    FColor.SetEndColor(6710886);
    FColor.SetStyle(gs_NoGradient);
    LoadPngResource(FCloseButton, QStringLiteral("RES_BTN_SYSCLOSE_WIN10"));
    LoadPngResource(FMaxButton, QStringLiteral("RES_BTN_SYSMAX_WIN10"));
    LoadPngResource(FMinButton, QStringLiteral("RES_BTN_SYSMIN_WIN10"));
}

// A null Value is ignored. Unlike the picture setters below, this one does not call Changed.
void TTitleOption::SetColor(const TGradientColor* Value) {
    if (Value)
        FColor.Assign(Value);
}
// Each picture setter copies the picture and then calls OnChange through Changed.
void TTitleOption::SetBackground(const TPicture* Value) {
    FBackground.Assign(Value);
    Changed();
}
void TTitleOption::SetCloseButton(const TPicture* Value) {
    FCloseButton.Assign(Value);
    Changed();
}
void TTitleOption::SetMaxButton(const TPicture* Value) {
    FMaxButton.Assign(Value);
    Changed();
}
void TTitleOption::SetMinButton(const TPicture* Value) {
    FMinButton.Assign(Value);
    Changed();
}

// Copies every private field, FHelpButton and FSysButtonTopRight included, but neither OnChange
// nor a change notification. A source of any other class goes to AssignError.
void TTitleOption::Assign(const TPersistent* Source) {
    if (auto* S = dynamic_cast<const TTitleOption*>(Source)) {
        FVisible = S->FVisible;
        FNormalHeight = S->FNormalHeight;
        FMaximizedHeight = S->FMaximizedHeight;
        FColor.Assign(&S->FColor);
        FBackground.Assign(&S->FBackground);
        FCloseButton.Assign(&S->FCloseButton);
        FMaxButton.Assign(&S->FMaxButton);
        FMinButton.Assign(&S->FMinButton);
        FHelpButton.Assign(&S->FHelpButton);
        FSysButtonTopRight = S->FSysButtonTopRight;
        return;
    }
    AssignError(Source);
}

void TTitleOption::Changed() {
    if (OnChange)
        OnChange(this);
}

// Copies font, alignment, padding and visibility; OnChange stays as it is.
void TCaptionOption::Assign(const TPersistent* Source) {
    if (auto* S = dynamic_cast<const TCaptionOption*>(Source)) {
        FFont.Assign(&S->FFont);
        FAlign = S->FAlign;
        FPadding.Assign(&S->FPadding);
        FVisible = S->FVisible;
        return;
    }
    AssignError(Source);
}

// There is no range check, and OnChange fires even when the value is unchanged.
void TBorderOption::SetWidth(int Value) {
    FWidth = Value;
    Changed();
}
void TBorderOption::SetColor(TColor Value) {
    FColor = Value;
    Changed();
}
void TBorderOption::SetTopBorder(bool Value) {
    FTopBorder = Value;
    Changed();
}

// Copies the three values without calling Changed, so OnChange does not hear of it.
void TBorderOption::Assign(const TPersistent* Source) {
    if (auto* S = dynamic_cast<const TBorderOption*>(Source)) {
        FWidth = S->FWidth;
        FColor = S->FColor;
        FTopBorder = S->FTopBorder;
        return;
    }
    AssignError(Source);
}

void TBorderOption::Changed() {
    if (OnChange)
        OnChange(this);
}

} // namespace AdvForms

// ---------------------------------------------------------------------------
namespace {
// How far along an edge a corner's sizing zone reaches.
constexpr int KCornerGrip = 16;
} // namespace

// While the caption is hovered: watches the whole application for the
// pointer entering a widget inside the form. The form's client area is
// covered by its children, and a move from the caption into one of them
// reaches the form neither as a leave nor as a move.
class TOstrelCustomFormEx::TChildEnterWatch : public QObject {
  public:
    // Being the skin's child, the watch is destroyed with the skin.
    explicit TChildEnterWatch(TOstrelCustomFormEx* Skin) : QObject(Skin), FSkin(Skin) {}
    // The guard keeps the filter installed at most once, although NcMouseMove calls SetOn(true) on
    // every move.
    void SetOn(bool Value) {
        if (Value == FOn)
            return;
        FOn = Value;
        if (Value)
            qApp->installEventFilter(this);
        else
            qApp->removeEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        // Entering the form itself is not a move out of the caption. Only Enter events on other
        // widgets count.
        if (Event->type() == QEvent::Enter && Watched != FSkin->FForm && FSkin->FForm) {
            auto* W = qobject_cast<QWidget*>(Watched);
            // Widgets of the form's own window only: a pop-up is a window
            // of its own.
            if (W && FSkin->FForm->isAncestorOf(W))
                FSkin->NcMouseLeave();
        }
        // The filter only observes and never consumes an event.
        return QObject::eventFilter(Watched, Event);
    }

  private:
    TOstrelCustomFormEx* FSkin;
    bool FOn = false;
};

// FActive is set to true, but nothing is installed until SetActive(true) runs, because FInstalled
// is still false.
TOstrelCustomFormEx::TOstrelCustomFormEx(QWidget* AOwner)
    : QObject(AOwner), FForm(AOwner), FChildEnterWatch(new TChildEnterWatch(this)) {
    FCaption.Font()->SetName(QStringLiteral("微软雅黑"));
    FActive = true;
}

// The skin goes with its window (it is the window's child): nothing of the
// window is touched while the window is being destroyed. Its event filter
// leaves with it, and so does its watch on the strip.
TOstrelCustomFormEx::~TOstrelCustomFormEx() {
    // Without this, the strip's component could later call a handler that captured this freed
    // skin.
    if (FTacCom)
        FTacCom->RemoveFreeNotification(FTacWatch);
}

// FActive is recorded even when there is no window. The FInstalled check makes a second install or
// remove do nothing.
void TOstrelCustomFormEx::SetActive(bool Value) {
    FActive = Value;
    if (!FForm || Value == FInstalled)
        return;
    if (Value) {
        // These values are saved so that removing the skin puts them back.
        FOldStyle = FForm->windowFlags();
        FOldMargins = FForm->contentsMargins();
        // setWindowFlags hides a visible window, so its visibility is read first and it is shown
        // again afterwards.
        const bool Shown = FForm->isVisible();
        FForm->setWindowFlags(FOldStyle | Qt::Window | Qt::FramelessWindowHint);
        // Mouse tracking delivers MouseMove with no button held, which the hover lighting of the
        // caption buttons needs.
        FForm->setMouseTracking(true);
        FForm->installEventFilter(this);
        // This must be set before ApplyMargins, which does nothing while FInstalled is false.
        FInstalled = true;
        ApplyMargins();
        if (Shown)
            FForm->show();
    } else {
        // Removal restores the saved flags and margins and stops filtering, again showing the
        // window again if it was visible.
        FForm->removeEventFilter(this);
        const bool Shown = FForm->isVisible();
        FForm->setWindowFlags(FOldStyle);
        FForm->setContentsMargins(FOldMargins);
        FInstalled = false;
        if (Shown)
            FForm->show();
    }
}

void TOstrelCustomFormEx::SetTitleTabs(IOstrelTitleTabEvent* Value) {
    // The watch on the previous strip's component goes first, so its notification can no longer
    // clear the new strip.
    if (FTacCom) {
        FTacCom->RemoveFreeNotification(FTacWatch);
        FTacCom = nullptr;
    }
    FTitleTabs = Value;
    if (!Value)
        return;
    // In the main window the strip goes before the skin: forget it then.
    FTacCom = dynamic_cast<TComponent*>(Value);
    if (FTacCom)
        FTacWatch = FTacCom->FreeNotification([this](TComponent*) {
            FTitleTabs = nullptr;
            FTacCom = nullptr;
            FMouseInTab = false;
        });
    // A strip may outlive the skin: its handlers then do nothing.
    const QPointer<TOstrelCustomFormEx> Self(this);
    Value->SetOnGetWidth([Self](TObject*, int& ASize) {
        if (!Self)
            return;
        Self->CalcSysButtons();
        // The strip ends 10 pixels before the leftmost button. For example, with an 800-wide
        // window, border 2, no offset and three 46-wide buttons, FSysBtnLeft is 660 and the strip
        // is 650 wide.
        ASize = Self->FSysBtnLeft - 10;
    });
    Value->SetOnGetHeight([Self](TObject*, int& ASize) {
        if (!Self)
            return;
        // With the defaults this is 21 + 4 - 2 = 23 when maximised and 25 otherwise.
        ASize = Self->Maximized()
                    ? Self->FTitle.MaximizedHeight() + Self->FFramesize - Self->FBorder.Width()
                    : Self->FTitle.NormalHeight();
    });
    Value->SetOnRePaint([Self](TObject*) {
        if (Self)
            Self->RepaintNonClient();
    });
}

bool TOstrelCustomFormEx::IsScaled() const {
    return TScreenMetrics::MainFormScaled();
}

int TOstrelCustomFormEx::Scale(int V) const {
    // The scale is PixelsPerInch over 100, rounded down. For example, 25 becomes 30 at 120 pixels
    // per inch and 24 at 96.
    return IsScaled() ? V * TScreenMetrics::PixelsPerInch() / 100 : V;
}

bool TOstrelCustomFormEx::Maximized() const {
    // This is false when there is no window, which lets callers use FForm after a true result.
    return FForm && (FForm->windowState() & Qt::WindowMaximized);
}

int TOstrelCustomFormEx::CaptionHeight() const {
    if (Maximized())
        return Scale(FTitle.MaximizedHeight()) + FFramesize - FBorder.Width();
    return Scale(FTitle.NormalHeight());
}

// The result is (Left, Top, Right, Bottom) between the side borders. For an 800-wide window with
// border 2 and a top border, the normal result is (2, 2, 798, 27).
TRect TOstrelCustomFormEx::TitleRect() const {
    const int Bw = FBorder.Width(), W = FForm ? FForm->width() : 0;
    if (FBorder.TopBorder())
        return TRect(Bw, Bw, W - Bw, Bw + CaptionHeight());
    return TRect(Bw, 0, W - Bw, CaptionHeight());
}

QMargins TOstrelCustomFormEx::NonClientMargins() const {
    // Normal example: border 2, visible title of 25 and a top border give a top of 2 + 25 = 27, so
    // the margins are (2, 27, 2, 2). Without the top border the top is 25; with the title hidden
    // it is 2 or 0.
    const int Bw = FBorder.Width();
    if (Maximized()) {
        // The caption as tall as the window system's frame would leave it;
        // no frame at the sides and the bottom: a maximised window here
        // ends at the screen's edges instead of hanging its frame over them.
        const int Top = FFramesize - Bw + (FTitle.Visible() ? Scale(FTitle.MaximizedHeight()) : 0) +
                        (FBorder.TopBorder() ? Bw : 0);
        return QMargins(0, Top, 0, 0);
    }
    const int Top =
        Bw + (FTitle.Visible() ? Scale(FTitle.NormalHeight()) : 0) - (FBorder.TopBorder() ? 0 : Bw);
    return QMargins(Bw, Top, Bw, Bw);
}

TRect TOstrelCustomFormEx::CaptionBand() const {
    if (!Maximized())
        return TitleRect();
    // Maximized() was true, so FForm is set here.
    return TRect(0, 0, FForm->width(), NonClientMargins().top());
}

TRect TOstrelCustomFormEx::ClientAreaRect() const {
    const QMargins M = NonClientMargins();
    const int W = FForm ? FForm->width() : 0, H = FForm ? FForm->height() : 0;
    // The result is the window's size less the margins. For an 800 x 600 normal window this is (2,
    // 27, 798, 598).
    return TRect(M.left(), M.top(), W - M.right(), H - M.bottom());
}

void TOstrelCustomFormEx::ApplyMargins() {
    // Margins are left alone while minimised, and the next WindowStateChange sets them again. They
    // are also left alone when the skin is not installed, so restored margins stay.
    if (FForm && FInstalled && !(FForm->windowState() & Qt::WindowMinimized))
        FForm->setContentsMargins(NonClientMargins());
}

void TOstrelCustomFormEx::CalcSysButtons() const {
    // A button's width is a quarter of its picture's width. A picture with no graphic leaves the
    // previous size, which starts at 0. For example, 184 x 30 gives 46 x 30, or 55 x 36 when
    // scaled at 120 pixels per inch.
    auto Size = [this](const TPicture& P, int& W, int& H) {
        if (!P.HasGraphic())
            return;
        W = P.Graphic().width() / 4;
        H = P.Graphic().height();
        if (IsScaled()) {
            W = Scale(W);
            H = Scale(H);
        }
    };
    // The getters are not const; the pictures are only read.
    auto& T = const_cast<AdvForms::TTitleOption&>(FTitle);
    Size(*T.CloseButton(), closebwidth, closebheight);
    Size(*T.MaxButton(), maxbwidth, maxbHeight);
    Size(*T.MinButton(), minbwidth, minbHeight);
    const int Bw = FBorder.Width();
    const bool Max = Maximized();
    FSysBtnTop = FTitle.SysButtonTopRight().y() + (FBorder.TopBorder() ? Bw : 0) + (Max ? 2 : 0);
    const int W = FForm ? FForm->width() : 0;
    // Minimise, maximise and close sit side by side ending at the close button. In the 800-wide
    // example: 800 - 46 - 2 = 752, less 46 and 46, gives 660.
    FSysBtnLeft = W - closebwidth - Bw - FTitle.SysButtonTopRight().x();
    if (FBorderIcons & biMaximize)
        FSysBtnLeft -= maxbwidth;
    if (FBorderIcons & biMinimize)
        FSysBtnLeft -= minbwidth;
    if (Max)
        FSysBtnLeft -= FFramesize;
}

// This reads sizes from the last CalcSysButtons, so callers must run it first. A button not in
// FBorderIcons gets an empty rectangle.
TRect TOstrelCustomFormEx::SysButtonRect(TMousePlace Button) const {
    const TRect Empty(FSysBtnLeft, FSysBtnTop, FSysBtnLeft, FSysBtnTop);
    switch (Button) {
    case sbp_MinBtn:
        if (!(FBorderIcons & biMinimize))
            return Empty;
        return TRect(FSysBtnLeft, FSysBtnTop, FSysBtnLeft + minbwidth, FSysBtnTop + minbHeight);
    case sbp_MaxBtn: {
        if (!(FBorderIcons & biMaximize))
            return Empty;
        const int L = FSysBtnLeft + ((FBorderIcons & biMinimize) ? minbwidth : 0);
        return TRect(L, FSysBtnTop, L + maxbwidth, FSysBtnTop + maxbHeight);
    }
    case sbp_CloseBtn: {
        const int W = FForm ? FForm->width() : 0;
        // In the 800-wide example, close spans 752 to 798, maximise spans 706 to 752 and minimise
        // spans 660 to 706.
        int L = W - FBorder.Width() - FTitle.SysButtonTopRight().x() - closebwidth;
        if (Maximized())
            L -= 4;
        return TRect(L, FSysBtnTop, L + closebwidth, FSysBtnTop + closebheight);
    }
    default:
        return Empty;
    }
}

TRect TOstrelCustomFormEx::TabArea() const {
    // This is empty without a strip. Otherwise it is the title rectangle ending at the same place
    // as the width handed to the strip.
    if (!FTitleTabs)
        return TRect(0, 0, 0, 0);
    CalcSysButtons();
    TRect A = TitleRect();
    A.Right = FSysBtnLeft - 10;
    return A;
}

bool TOstrelCustomFormEx::PtInTabArea(QPoint Pt) const {
    if (!FTitleTabs || !FTitle.Visible())
        return false;
    const TRect A = TabArea();
    // Right and Bottom are excluded, and the check is false while the caption is hidden.
    return Pt.x() >= A.Left && Pt.x() < A.Right && Pt.y() >= A.Top && Pt.y() < A.Bottom;
}

QPoint TOstrelCustomFormEx::TabPoint(QPoint Pt) const {
    const TRect A = TabArea();
    // For example, (100, 10) with the area at (2, 2) becomes (98, 8) for the strip.
    return Pt - QPoint(A.Left, A.Top);
}

TMousePlace TOstrelCustomFormEx::SysButtonAt(QPoint Pt) const {
    if (!FTitle.Visible())
        return sbp_none;
    CalcSysButtons();
    // The close button's height bounds all three.
    if (Pt.y() < FSysBtnTop || Pt.y() >= FSysBtnTop + closebheight)
        return sbp_none;
    const TRect Close = SysButtonRect(sbp_CloseBtn);
    // In the example, an x of 700 gives the minimise button, 720 maximise and 760 close.
    if (Pt.x() < FSysBtnLeft || Pt.x() >= Close.Right)
        return sbp_none;
    if (FBorderIcons & biMinimize) {
        if (Pt.x() < FSysBtnLeft + minbwidth)
            return sbp_MinBtn;
        if ((FBorderIcons & biMaximize) && Pt.x() < FSysBtnLeft + minbwidth + maxbwidth)
            return sbp_MaxBtn;
        return sbp_CloseBtn;
    }
    if ((FBorderIcons & biMaximize) && Pt.x() < FSysBtnLeft + maxbwidth)
        return sbp_MaxBtn;
    return sbp_CloseBtn;
}

// The order matters. The tab strip comes first, then the caption band with its buttons, then
// points outside the window, then the client area, and last the frame.
int TOstrelCustomFormEx::HitTest(QPoint Pt) const {
    if (!FForm)
        return HTNOWHERE;
    if (PtInTabArea(Pt)) {
        bool Hit = false;
        const QPoint T = TabPoint(Pt);
        FTitleTabs->TitleHitTest(T.x(), T.y(), Hit);
        // The strip decides: a tab gives HTOBJECT, while free strip space acts as caption.
        return Hit ? HTOBJECT : HTCAPTION;
    }
    const TRect T = CaptionBand();
    if (FTitle.Visible() && Pt.x() >= T.Left && Pt.x() < T.Right && Pt.y() >= T.Top &&
        Pt.y() < T.Bottom) {
        switch (SysButtonAt(Pt)) {
        case sbp_MinBtn:
            return HTMINBUTTON;
        case sbp_MaxBtn:
            return HTMAXBUTTON;
        case sbp_CloseBtn:
            return HTCLOSE;
        default:
            return HTCAPTION;
        }
    }
    const TRect C = ClientAreaRect();
    const int W = FForm->width(), H = FForm->height();
    if (Pt.x() < 0 || Pt.y() < 0 || Pt.x() >= W || Pt.y() >= H)
        return HTNOWHERE;
    if (Pt.x() >= C.Left && Pt.x() < C.Right && Pt.y() >= C.Top && Pt.y() < C.Bottom)
        return HTCLIENT;
    // The frame: its edges size the window, its corners both ways.
    if (Maximized())
        return HTNOWHERE;
    // A border width of 0 still leaves a one-pixel grip. Without a top border, the top grip is the
    // first row.
    const int Bw = std::max(1, FBorder.Width());
    const bool Left = Pt.x() < Bw, Right = Pt.x() >= W - Bw;
    const bool Top = Pt.y() < (FBorder.TopBorder() ? Bw : 1), Bottom = Pt.y() >= H - Bw;
    const bool NearLeft = Pt.x() < KCornerGrip, NearRight = Pt.x() >= W - KCornerGrip;
    const bool NearTop = Pt.y() < KCornerGrip, NearBottom = Pt.y() >= H - KCornerGrip;
    // For an 800 x 600 window with border 2, (1, 10) is top-left, (1, 300) is left and (400, 599)
    // is bottom.
    if ((Top && NearLeft) || (Left && NearTop))
        return HTTOPLEFT;
    if ((Top && NearRight) || (Right && NearTop))
        return HTTOPRIGHT;
    if ((Bottom && NearLeft) || (Left && NearBottom))
        return HTBOTTOMLEFT;
    if ((Bottom && NearRight) || (Right && NearBottom))
        return HTBOTTOMRIGHT;
    if (Left)
        return HTLEFT;
    if (Right)
        return HTRIGHT;
    if (Top)
        return HTTOP;
    if (Bottom)
        return HTBOTTOM;
    return HTNOWHERE;
}

// ---------------------------------------------------------------------------
bool TOstrelCustomFormEx::NcMouseMove(QPoint Pt) {
    // Hover is ignored in an inactive window, but the event still counts as handled.
    if (!FForm || !FForm->isActiveWindow())
        return true;
    FNcHover = true;
    // From now on, entering a child of the form ends the hover through NcMouseLeave.
    FChildEnterWatch->SetOn(true);
    if (PtInTabArea(Pt)) {
        FMouseInTab = true;
        const QPoint T = TabPoint(Pt);
        FTitleTabs->TitleMouseMove(T.x(), T.y());
    } else if (FMouseInTab) {
        FTitleTabs->TitleMouseLeave();
        FMouseInTab = false;
    }
    const TMousePlace Place = SysButtonAt(Pt);
    // A repaint happens only when the hovered button changes.
    if (Place != FSysbtnPlace) {
        FSysbtnPlace = Place;
        // The table is indexed by TMousePlace's order: none, minimise, maximise, close, help.
        static const TsysBtnState Over[] = {sbs_none, sbs_Minover, sbs_MaxOver, sbs_CloseOver,
                                            sbs_none};
        FSysbtnState = Over[Place];
        RepaintNonClient();
    }
    return true;
}

bool TOstrelCustomFormEx::NcLButtonDown(QPoint Pt, QPoint GlobalPt) {
    if (!FForm)
        return true;
    if (PtInTabArea(Pt)) {
        const QPoint T = TabPoint(Pt);
        FTitleTabs->TitleMouseLBDown(T.x(), T.y());
        // A press on free strip space moves the window like the caption.
        if (HitTest(Pt) == HTCAPTION)
            BeginDrag(HTCAPTION, GlobalPt);
        return true;
    }
    const TMousePlace Place = SysButtonAt(Pt);
    // A press only lights the button; the command waits for the release.
    if (Place != sbp_none) {
        static const TsysBtnState Down[] = {sbs_none, sbs_MinDown, sbs_MaxDown, sbs_CloseDown,
                                            sbs_none};
        FSysbtnState = Down[Place];
        RepaintNonClient();
        return true;
    }
    const int Code = HitTest(Pt);
    // Returning false lets the press go on to the form.
    if (Code == HTCLIENT)
        return false;
    // The codes 10 to 17 cover every edge and corner.
    if (Code == HTCAPTION || (Code >= HTLEFT && Code <= HTBOTTOMRIGHT))
        BeginDrag(Code, GlobalPt);
    return true;
}

bool TOstrelCustomFormEx::NcLButtonUp(QPoint Pt) {
    if (!FForm)
        return true;
    if (PtInTabArea(Pt)) {
        const QPoint T = TabPoint(Pt);
        FTitleTabs->TitleMouseLBUp(T.x(), T.y());
        return true;
    }
    const TMousePlace Place = SysButtonAt(Pt);
    if (Place == sbp_none) {
        // A press that began on a button and ended elsewhere sends nothing.
        if (FSysbtnState != sbs_none) {
            FSysbtnState = sbs_none;
            RepaintNonClient();
        }
        // The result reports whether the release lay outside the client area.
        return HitTest(Pt) != HTCLIENT;
    }
    // The state is cleared before the command, which may delete the skin.
    FSysbtnState = sbs_none;
    // The command may close and delete the window and this skin with it.
    QPointer<TOstrelCustomFormEx> Self(this);
    SysCommand(Place);
    if (Self)
        FSysbtnPlace = sbp_none;
    return true;
}

bool TOstrelCustomFormEx::NcLButtonDblClick(QPoint Pt) {
    if (!FForm)
        return true;
    if (PtInTabArea(Pt)) {
        // Only the strip hears it: a double click on the tabs never
        // maximises.
        const QPoint T = TabPoint(Pt);
        FTitleTabs->TitleMouseDblClick(T.x(), T.y());
        return true;
    }
    const int Code = HitTest(Pt);
    // A double click on the caption toggles maximising, just as the maximise button does.
    if (Code == HTCAPTION) {
        SysCommand(sbp_MaxBtn);
        return true;
    }
    return Code != HTCLIENT;
}

void TOstrelCustomFormEx::NcMouseLeave() {
    // This also turns off the application-wide watch.
    FNcHover = false;
    FChildEnterWatch->SetOn(false);
    if (FTitleTabs) {
        if (FMouseInTab)
            FTitleTabs->TitleMouseLeave();
        FMouseInTab = false;
    }
    // A repaint happens only when a button was lit.
    if (FSysbtnState != sbs_none) {
        FSysbtnState = sbs_none;
        FSysbtnPlace = sbp_none;
        RepaintNonClient();
    }
}

// FForm is used without a check; each caller returns early when it is null.
void TOstrelCustomFormEx::SysCommand(TMousePlace Button) {
    switch (Button) {
    case sbp_MinBtn:
        FForm->showMinimized();
        break;
    case sbp_MaxBtn:
        if (Maximized())
            FForm->showNormal();
        else
            FForm->showMaximized();
        // The margins differ between states, for example (2, 27, 2, 2) normal and (0, 25, 0, 0)
        // maximised.
        ApplyMargins();
        RepaintNonClient();
        break;
    case sbp_CloseBtn:
        FForm->close();
        break;
    default:
        break;
    }
}

// This only records the press. Nothing moves until DragTo sees enough movement.
void TOstrelCustomFormEx::BeginDrag(int Code, QPoint GlobalPt) {
    FDragCode = Code;
    FDragByHand = false;
    FDragStart = GlobalPt;
    FDragGeometry = FForm->geometry();
}

bool TOstrelCustomFormEx::DragTo(QPoint GlobalPt) {
    // Returning false lets the move go on to hover handling.
    if (FDragCode == HTNOWHERE)
        return false;
    const QPoint Delta = GlobalPt - FDragStart;
    if (!FDragByHand) {
        // The press stays a click (or the first half of a double click)
        // until the mouse really moves.
        if (Delta.manhattanLength() < QApplication::styleHints()->startDragDistance())
            return true;
        QWindow* Win = FForm->windowHandle();
        bool BySystem = false;
        if (Win && FDragCode == HTCAPTION) {
            BySystem = Win->startSystemMove();
        } else if (Win) {
            Qt::Edges E;
            if (FDragCode == HTLEFT || FDragCode == HTTOPLEFT || FDragCode == HTBOTTOMLEFT)
                E |= Qt::LeftEdge;
            if (FDragCode == HTRIGHT || FDragCode == HTTOPRIGHT || FDragCode == HTBOTTOMRIGHT)
                E |= Qt::RightEdge;
            if (FDragCode == HTTOP || FDragCode == HTTOPLEFT || FDragCode == HTTOPRIGHT)
                E |= Qt::TopEdge;
            if (FDragCode == HTBOTTOM || FDragCode == HTBOTTOMLEFT || FDragCode == HTBOTTOMRIGHT)
                E |= Qt::BottomEdge;
            BySystem = Win->startSystemResize(E);
        }
        // Once the window system has accepted, FDragCode is cleared so later moves go back to hit
        // testing.
        if (BySystem) {
            FDragCode = HTNOWHERE;
            return true;
        }
        // No window manager to ask: the skin follows the mouse itself.
        FDragByHand = true;
    }
    // Each step starts from the geometry at the press plus the total movement, so errors do not
    // add up.
    QRect G = FDragGeometry;
    if (FDragCode == HTCAPTION) {
        G.moveTopLeft(G.topLeft() + Delta);
    } else {
        // The minimum is at least 100 wide and the caption plus 10 tall. For example, moving the
        // left edge of (100, 100, 800 x 600) right by 800 stops at 799, leaving 101 pixels.
        const QSize Min = FForm->minimumSize().expandedTo(QSize(100, CaptionHeight() + 10));
        if (FDragCode == HTLEFT || FDragCode == HTTOPLEFT || FDragCode == HTBOTTOMLEFT)
            G.setLeft(std::min(G.left() + Delta.x(), G.right() - Min.width()));
        if (FDragCode == HTRIGHT || FDragCode == HTTOPRIGHT || FDragCode == HTBOTTOMRIGHT)
            G.setRight(std::max(G.right() + Delta.x(), G.left() + Min.width()));
        if (FDragCode == HTTOP || FDragCode == HTTOPLEFT || FDragCode == HTTOPRIGHT)
            G.setTop(std::min(G.top() + Delta.y(), G.bottom() - Min.height()));
        if (FDragCode == HTBOTTOM || FDragCode == HTBOTTOMLEFT || FDragCode == HTBOTTOMRIGHT)
            G.setBottom(std::max(G.bottom() + Delta.y(), G.top() + Min.height()));
    }
    FForm->setGeometry(G);
    return true;
}

bool TOstrelCustomFormEx::eventFilter(QObject* Watched, QEvent* Event) {
    // The filter acts only for the skinned window and only while the skin is installed.
    if (Watched != FForm || !FInstalled)
        return QObject::eventFilter(Watched, Event);
    switch (Event->type()) {
    case QEvent::Resize:
    case QEvent::WindowStateChange:
        ApplyMargins();
        // A window that is not round gets a rectangular mask of its full size. The default
        // FRoundForm being true means no mask is set here.
        if (!FRoundForm && !(FForm->windowState() & Qt::WindowMinimized))
            FForm->setMask(QRect(0, 0, FForm->width(), FForm->height()));
        break;
    case QEvent::Paint: {
        // The painter ends with this block, before the form's own paint handler gets the event
        // next.
        QPainter P(FForm);
        PaintNonClient(P);
        break;
    }
    case QEvent::MouseMove: {
        auto* M = static_cast<QMouseEvent*>(Event);
        // A move with the left button held goes to the drag in progress, if one is running.
        if ((M->buttons() & Qt::LeftButton) && DragTo(M->globalPosition().toPoint()))
            return true;
        const QPoint Pt = M->position().toPoint();
        const int Code = HitTest(Pt);
        // The shape goes on the window, not the widget: a child entered from
        // the frame takes its own cursor again.
        if (QWindow* Win = FForm->windowHandle()) {
            switch (Code) {
            case HTLEFT:
            case HTRIGHT:
                Win->setCursor(Qt::SizeHorCursor);
                break;
            case HTTOP:
            case HTBOTTOM:
                Win->setCursor(Qt::SizeVerCursor);
                break;
            case HTTOPLEFT:
            case HTBOTTOMRIGHT:
                Win->setCursor(Qt::SizeFDiagCursor);
                break;
            case HTTOPRIGHT:
            case HTBOTTOMLEFT:
                Win->setCursor(Qt::SizeBDiagCursor);
                break;
            default:
                Win->unsetCursor();
                break;
            }
        }
        // In the client area, any caption hover ends and the event goes on to the form.
        if (Code == HTCLIENT) {
            if (FNcHover)
                NcMouseLeave();
            return false;
        }
        return NcMouseMove(Pt);
    }
    case QEvent::MouseButtonPress: {
        auto* M = static_cast<QMouseEvent*>(Event);
        // Other buttons go on to the form.
        if (M->button() != Qt::LeftButton)
            break;
        return NcLButtonDown(M->position().toPoint(), M->globalPosition().toPoint());
    }
    case QEvent::MouseButtonRelease: {
        auto* M = static_cast<QMouseEvent*>(Event);
        if (M->button() != Qt::LeftButton)
            break;
        // A release that ends a drag done by hand is consumed rather than taken as a click.
        const bool Dragged = FDragByHand;
        FDragCode = HTNOWHERE;
        FDragByHand = false;
        if (Dragged)
            return true;
        return NcLButtonUp(M->position().toPoint());
    }
    case QEvent::MouseButtonDblClick: {
        auto* M = static_cast<QMouseEvent*>(Event);
        if (M->button() != Qt::LeftButton)
            break;
        // A double click cancels any pending drag, so the second press does not move the window.
        FDragCode = HTNOWHERE;
        return NcLButtonDblClick(M->position().toPoint());
    }
    case QEvent::Leave:
        // The pointer leaving the window ends the caption hover.
        NcMouseLeave();
        break;
    default:
        break;
    }
    return QObject::eventFilter(Watched, Event);
}

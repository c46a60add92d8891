/*
 * Lays out the caption tabs in strip coordinates from the host's size and the two option objects,
 * forwards the caption's mouse calls to the core and asks for repaints through OnRePaint. Layout
 * is a chain: FreeWidth feeds GetItemWidth, which feeds GetVisibleCount and GetItemRect, and the
 * hit tests and button rects build on these. Tab and option changes come back through OnChange
 * handlers set in the constructor. Multi-step changes sit between BeginUpdate and EndUpdate so
 * they end in one repaint, and TOstrelWin10TitleTabs adds defaults and the paint order.
 */
#include "title_tabs.h"

// FTabs and FHeadOption report changes through lambdas bound to this object. OptionsChanged is not
// run here, so both button widths stay 0 until the head options first report a change. The core is
// built with this object as its owner.
TCustomTextTitleTabs::TCustomTextTitleTabs() {
    FTabs = std::make_unique<TOstrelTabs>();
    FTabs->OnChange = [this](TObject* Sender) { TabsChanged(Sender); };
    FHeadCore = std::make_unique<TTextTabHeadCore>(this);
    FHeadOption = std::make_unique<TTabHeadOptions>();
    FHeadOption->OnChange = [this](TObject* Sender) { OptionsChanged(Sender); };
    FItemOption = std::make_unique<TTextTabItemOptions>();
}

TCustomTextTitleTabs::~TCustomTextTitleTabs() {
    // The core may still call back while it goes; drop it first.
    FHeadCore.reset();
}

void TCustomTextTitleTabs::SetTabs(const TOstrelTabs* Value) {
    FTabs->Assign(Value);
    DoRepaint();
}

void TCustomTextTitleTabs::SetTabIndex(int Value) {
    FHeadCore->DoSetActive(Value);
}

void TCustomTextTitleTabs::SetStartIndex(int Value) {
    if (Value == FStartIndex)
        return;
    FStartIndex = Value;
    DoRepaint();
}

void TCustomTextTitleTabs::SetItemOption(const TTabItemOptions* Value) {
    FItemOption->Assign(Value);
}

void TCustomTextTitleTabs::SetOptions(const TTabHeadOptions* Value) {
    FHeadOption->Assign(Value);
}

void TCustomTextTitleTabs::BeginUpdate() {
    FUpdating = true;
}

void TCustomTextTitleTabs::EndUpdate() {
    FUpdating = false;
    DoRepaint();
}

// EndUpdate runs on both paths, so an exception from the core cannot leave FUpdating set and block
// every later repaint.
void TCustomTextTitleTabs::CloseItem(int AIndex) {
    BeginUpdate();
    try {
        FHeadCore->DoCloseItem(AIndex);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TCustomTextTitleTabs::DoRepaint() {
    if (!FUpdating && OnRePaint)
        OnRePaint(this);
}

void TCustomTextTitleTabs::OptionsChanged(TObject* Sender) {
    Q_UNUSED(Sender);
    // A shown button takes a fixed 32; FreeWidth subtracts these widths only while the matching
    // option is on.
    FScrollButtonWidth = FHeadOption->ShowScrollButton() ? 32 : 0;
    FAddbuttonWidth = FHeadOption->ShowAddButton() ? 32 : 0;
    DoRepaint();
}

void TCustomTextTitleTabs::TabsChanged(TObject* Sender) {
    Q_UNUSED(Sender);
    // Tab indexes may have shifted, so hover, drag and button states are reset. The core is
    // checked because FTabs outlives it: the destructor drops the core first and FTabs is
    // destroyed after.
    if (FHeadCore)
        FHeadCore->DoMouseLeave();
    DoRepaint();
}

// ---------------------------------------------------------------------------
void TCustomTextTitleTabs::TitleMouseMove(int mx, int my) {
    if (FEnabled)
        FHeadCore->DoMouseMove(mx, my);
}
void TCustomTextTitleTabs::TitleMouseLBDown(int mx, int my) {
    if (FEnabled)
        FHeadCore->DoMouseLBDown(mx, my);
}
void TCustomTextTitleTabs::TitleMouseLBUp(int mx, int my) {
    if (FEnabled)
        FHeadCore->DoMouseLBUp(mx, my);
}
void TCustomTextTitleTabs::TitleMouseDblClick(int mx, int my) {
    FHeadCore->DoMouseDblClick(mx, my);
}
void TCustomTextTitleTabs::TitleMouseRBDown(int mx, int my) {
    if (FEnabled)
        FHeadCore->DoMouseRBDown(mx, my);
}
void TCustomTextTitleTabs::TitleMouseRBUp(int mx, int my) {
    if (FEnabled)
        FHeadCore->DoMouseRBUp(mx, my);
}
void TCustomTextTitleTabs::TitleHitTest(int mx, int my, bool& AResult) {
    AResult = GetItemAtPos(mx, my) >= 0 || PtInAddButton(mx, my) || PtInScrollButton(mx, my);
}
void TCustomTextTitleTabs::TitleMouseLeave() {
    if (FEnabled)
        FHeadCore->DoMouseLeave();
}

// ---------------------------------------------------------------------------
int TCustomTextTitleTabs::GetHeadWidth() {
    int W = 0;
    if (OnGetWidth)
        OnGetWidth(this, W);
    return W;
}

int TCustomTextTitleTabs::HeadHeight() {
    int H = 0;
    if (OnGetHeight)
        OnGetHeight(this, H);
    return Scaled(H);
}

int TCustomTextTitleTabs::FreeWidth() {
    // For example, width 800 with paddings of 10 and 10 leaves 770; with both buttons shown at 32
    // each, that leaves 706.
    int Free =
        GetHeadWidth() - FHeadOption->Padding()->Left() - FHeadOption->Padding()->Right() - 10;
    if (FHeadOption->ShowScrollButton())
        Free -= FScrollButtonWidth;
    if (FHeadOption->ShowAddButton())
        Free -= FAddbuttonWidth;
    return Free;
}

int TCustomTextTitleTabs::GetItemWidth() {
    if (FHeadOption->FixedItemWidth())
        return FItemOption->MinWidth();
    // Tabs from the start index on share the free width. For example, 706 over 5 tabs with
    // ItemSpace 2 gives 141 - 2 = 139, then the result is clamped. MaxWidth is checked first, so
    // MinWidth wins if the two cross.
    const int n = FTabs->Count() - FStartIndex;
    if (n <= 0)
        return FItemOption->MaxWidth();
    const int w = FreeWidth() / n - FHeadOption->ItemSpace();
    if (w > FItemOption->MaxWidth())
        return FItemOption->MaxWidth();
    if (w < FItemOption->MinWidth())
        return FItemOption->MinWidth();
    return w;
}

int TCustomTextTitleTabs::GetVisibleCount() {
    // Options that leave no width per tab show none instead of dividing by zero.
    const int Step = GetItemWidth() + FHeadOption->ItemSpace();
    if (Step <= 0)
        return 0;
    // Takes the smaller of the tabs past the start and the steps that fit: 770 free with 60-wide
    // tabs and no spacing fits 12.
    return std::min(FTabs->Count() - FStartIndex, FreeWidth() / Step);
}

void TCustomTextTitleTabs::GetItemRect(int AIndex, TRect& ARect) {
    const int w = Scaled(GetItemWidth());
    const int h = Scaled(FItemOption->Height());
    // Positions are relative to the start index. At unit scale, with padding 10, width 60, no
    // spacing and start 1, tab 3 begins at 10 + 2 * 60 = 130. Tabs before the start get negative
    // lefts.
    const int Left = ScaleBy100(FHeadOption->Padding()->Left()) +
                     (AIndex - FStartIndex) * (w + FHeadOption->ItemSpace());
    const bool Active = AIndex == FActiveIndex;
    // With tabbottom the tab hangs from the top padding and the active one grows one pixel down.
    // Otherwise it stands on the bottom padding and the active one grows one pixel each way.
    if (FHeadOption->ItemAlign() == tabbottom) {
        const int Top = FHeadOption->Padding()->Top();
        ARect = TRect(Left, Top, Left + w, Top + h + (Active ? 1 : 0));
    } else {
        const int Bottom = HeadHeight() - FHeadOption->Padding()->Bottom();
        ARect = TRect(Left, Bottom - h, Left + w, Bottom + 1);
        if (Active) {
            ARect.Top -= 1;
            ARect.Bottom += 1;
        }
    }
}

void TCustomTextTitleTabs::GetActiveItemRect(TRect& ARect) {
    if (FActiveIndex < 0 || FActiveIndex >= FTabs->Count()) {
        ARect = TRect();
        return;
    }
    // During a drag the left edge comes from the core and the top always from the top padding,
    // whatever the alignment.
    if (FHeadOption->SupportItemMove() && FHeadCore->IsDraging()) {
        const int L = FHeadCore->GetActiveItemLeft();
        const int Top = FHeadOption->Padding()->Top();
        ARect = TRect(L, Top, L + GetItemWidth(), Top + FItemOption->Height() + 1);
        return;
    }
    GetItemRect(FActiveIndex, ARect);
}

void TCustomTextTitleTabs::GetCloseButtonRect(int AIndex, TRect& ARect) {
    TRect Base;
    if (AIndex == FActiveIndex)
        GetActiveItemRect(Base);
    else
        GetItemRect(AIndex, Base);
    const int Right = Base.Right - FItemOption->CloseMarginRight();
    // The button is a 16-square, vertically centred: a base top of 5 and height of 23 gives 5 + 7
    // / 2 = 8. It sits CloseMarginRight in from the right edge.
    const int Top = Base.Top + (Base.Height() - 16) / 2;
    ARect = TRect(Right - 16, Top, Right, Top + 16);
}

void TCustomTextTitleTabs::GetAddButtonRect(TRect& ARect) {
    const int n = GetVisibleCount();
    if (!FHeadOption->ShowAddButton() || n == 0) {
        ARect = TRect();
        return;
    }
    // Starts where the last visible tab ends: n steps less one trailing space. Its height follows
    // the first visible tab.
    const int Left = FHeadOption->Padding()->Left() +
                     n * (GetItemWidth() + FHeadOption->ItemSpace()) - FHeadOption->ItemSpace();
    TRect First;
    GetItemRect(FStartIndex, First);
    ARect = TRect(Left, First.Top, Left + FAddbuttonWidth, First.Bottom);
}

void TCustomTextTitleTabs::GetScrollButtonRect(TRect& ARect) {
    if (!FHeadOption->ShowScrollButton() || GetVisibleCount() == 0) {
        ARect = TRect();
        return;
    }
    const int Right = GetHeadWidth() - FHeadOption->Padding()->Right();
    TRect First;
    GetItemRect(FStartIndex, First);
    ARect = TRect(Right - FScrollButtonWidth, First.Top, Right, First.Bottom);
}

int TCustomTextTitleTabs::GetItemAtPos(int x, int y) {
    if (FTabs->Count() == 0)
        return -1;
    // Scans only the visible window; the first rect containing the point wins.
    const int Last = FStartIndex + GetVisibleCount() - 1;
    for (int i = FStartIndex; i <= Last; ++i) {
        TRect R;
        GetItemRect(i, R);
        if (R.Contains(x, y))
            return i;
    }
    return -1;
}

bool TCustomTextTitleTabs::PtInAddButton(int x, int y) {
    if (!FHeadOption->ShowAddButton())
        return false;
    TRect R;
    GetAddButtonRect(R);
    return R.Contains(x, y);
}

bool TCustomTextTitleTabs::PtInScrollButton(int x, int y) {
    if (!FHeadOption->ShowScrollButton())
        return false;
    TRect R;
    GetScrollButtonRect(R);
    return R.Contains(x, y);
}

void TCustomTextTitleTabs::ScrollBy(int delta) {
    const int s = FStartIndex + delta;
    if (s >= FTabs->Count() || s < 0)
        return;
    BeginUpdate();
    try {
        // FStartIndex is set before GetVisibleCount runs, so the window is measured from the new
        // start. Going from start 0 to 2 with tab 1 active calls DoSetActive(2), and the whole
        // change asks for one repaint.
        FStartIndex = s;
        if (FActiveIndex < s)
            FHeadCore->DoSetActive(s);
        else if (FActiveIndex > s + GetVisibleCount() - 1)
            FHeadCore->DoSetActive(s + GetVisibleCount() - 1);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// ---------------------------------------------------------------------------
TOstrelWin10TitleTabs::TOstrelWin10TitleTabs() {
    TTabHeadOptions* O = Options();
    O->BackColor()->SetStartColor(16250613);
    O->BackColor()->SetEndColor(16250613);
    O->BackColor()->SetStyle(gs_NoGradient);
    O->SetDblClickToClose(false);
    O->SetShowAddButton(false);
    O->SetShowScrollButton(false);
    O->SetFixedItemWidth(true);
    O->SetItemSpace(0);
    O->Padding()->SetBounds(10, 5, 10, 0);
    TTextTabItemOptions* I = ItemOption();
    I->SetMinWidth(60);
    I->SetHeight(22);
    I->SetTextAlign(taCenter);
    I->SetBordColor(14277081);
    I->Padding()->SetBounds(0, 3, 0, 0);
    I->Color()->SetNormal(15790320);
    I->Color()->SetActive(16777215);
    I->Color()->SetOver(16378584);
}

void TOstrelWin10TitleTabs::PaintTabs(QPainter& ADC, const TRect& ARect) {
    // Painter state is restored on both the normal and the exception path.
    ADC.save();
    try {
        if (Options()->BackColor()->StartColor() != clNone)
            FHeadCore->DoDrawBackground(ADC, ARect);
        if (Options()->ShowScrollButton()) {
            TRect R;
            GetScrollButtonRect(R);
            FHeadCore->DoDrawScrollButton(ADC, R);
        }
        const int Last = FStartIndex + GetVisibleCount() - 1;
        for (int i = FStartIndex; i <= Last; ++i) {
            if (i == FActiveIndex)
                continue;
            TRect R;
            GetItemRect(i, R);
            FHeadCore->DoDrawItem(ADC, R, i);
        }
        if (Options()->ShowAddButton()) {
            TRect R;
            GetAddButtonRect(R);
            FHeadCore->DoDrawAddButton(ADC, R);
        }
        FHeadCore->DoDrawTabLine(ADC, ARect);
        if (FActiveIndex >= 0 && FActiveIndex < FTabs->Count()) {
            TRect R;
            GetActiveItemRect(R);
            FHeadCore->DoDrawItem(ADC, R, FActiveIndex);
        }
    } catch (...) {
        ADC.restore();
        throw;
    }
    ADC.restore();
}

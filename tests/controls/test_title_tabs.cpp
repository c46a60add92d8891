// The title tab strip: layout arithmetic, hit tests, activation, the close
// rules and their event order, dragging, scrolling and the disabled strip.
#include "controls_test_util.h"
#include "title_tabs.h"

namespace {

// A strip with a given size, an event log and a repaint counter.
struct TStrip {
    TOstrelWin10TitleTabs Tabs;
    int Width = 500;
    int Height = 30;
    int Repaints = 0;
    bool Veto = false;
    QStringList Log;

    explicit TStrip(const QStringList& Texts = {}) {
        Tabs.OnGetWidth = [this](TObject*, int& S) { S = Width; };
        Tabs.OnGetHeight = [this](TObject*, int& S) { S = Height; };
        Tabs.OnRePaint = [this](TObject*) { ++Repaints; };
        Tabs.OnActiveIndexChanged = [this](TObject*, int I) {
            Log << QStringLiteral("active:%1").arg(I);
        };
        Tabs.OnItemClick = [this](TObject*, int I) { Log << QStringLiteral("click:%1").arg(I); };
        Tabs.OnItemBeforeClose = [this](TObject*, int I, bool& Close) {
            Log << QStringLiteral("before:%1").arg(I);
            if (Veto)
                Close = false;
        };
        Tabs.OnItemAfterClose = [this](TObject*, int I) {
            Log << QStringLiteral("after:%1").arg(I);
        };
        Tabs.OnItemMoved = [this](TObject*, int A, int B) {
            Log << QStringLiteral("moved:%1-%2").arg(A).arg(B);
        };
        for (const QString& T : Texts)
            Tabs.Tabs()->Add()->SetText(T);
        Repaints = 0;
    }
    TRect Rect(int I) {
        TRect R;
        Tabs.GetItemRect(I, R);
        return R;
    }
    QStringList Texts() {
        QStringList L;
        for (int i = 0; i < Tabs.Tabs()->Count(); ++i)
            L << Tabs.Tabs()->Items(i)->Text();
        return L;
    }
};

} // namespace

TEST(TitleTabsLayout, ItemWidthsAndVisibleCount) {
    struct {
        int Ppi;
        bool Fixed;
        int Width, Tabs, MinW, MaxW, Space;
        int ItemWidth, Visible;
    } Cases[] = {
        // 1000 wide, padding 10/10: free 970; the share 242 is clamped to 180.
        {100, false, 1000, 4, 90, 180, 0, 180, 4},
        // 20 tabs: the share 48 is raised to 90; 970 div 90 = 10 shown.
        {100, false, 1000, 20, 90, 180, 0, 90, 10},
        {96, false, 1000, 20, 90, 180, 0, 90, 10}, // widths are unscaled
        {100, false, 1000, 5, 90, 180, 4, 180, 5}, // 970 div 5 - 4 = 190, clamped
        {100, true, 230, 5, 60, 180, 0, 60, 3},    // fixed: MinWidth; 200 div 60
        {100, false, 1000, 0, 90, 180, 0, 180, 0}, // no tabs: MaxWidth
        {100, true, 0, 3, 60, 180, 0, 60, 0},      // no width: nothing shown
    };
    for (const auto& C : Cases) {
        TMetricsScope M(C.Ppi);
        TStrip S;
        S.Width = C.Width;
        S.Tabs.Options()->SetFixedItemWidth(C.Fixed);
        S.Tabs.Options()->SetItemSpace(C.Space);
        S.Tabs.ItemOption()->SetMinWidth(C.MinW);
        S.Tabs.ItemOption()->SetMaxWidth(C.MaxW);
        for (int i = 0; i < C.Tabs; ++i)
            S.Tabs.Tabs()->Add();
        EXPECT_EQ(S.Tabs.GetItemWidth(), C.ItemWidth) << C.Width << " " << C.Tabs;
        EXPECT_EQ(S.Tabs.GetVisibleCount(), C.Visible) << C.Width << " " << C.Tabs;
    }
}

TEST(TitleTabsLayout, ItemRectanglesAt96And100PixelsPerInch) {
    struct {
        int Ppi;
        TItemAlign Align;
        int Active;
        TRect Tab0, Tab1;
    } Cases[] = {
        // Fixed width 150, padding left 200, space 0, strip 28 high, tabs 22 high.
        {96, tabtop, -1, TRect(192, 5, 336, 27), TRect(336, 5, 480, 27)},
        {100, tabtop, -1, TRect(200, 6, 350, 29), TRect(350, 6, 500, 29)},
        // The active tab grows by one pixel at the top and the bottom.
        {100, tabtop, 1, TRect(200, 6, 350, 29), TRect(350, 5, 500, 30)},
        // Hanging tabs: from Padding.Top, one pixel taller when active.
        {100, tabbottom, 0, TRect(200, 5, 350, 28), TRect(350, 5, 500, 27)},
        {96, tabbottom, -1, TRect(192, 5, 336, 26), TRect(336, 5, 480, 26)},
    };
    for (const auto& C : Cases) {
        TMetricsScope M(C.Ppi);
        TStrip S({"A", "B"});
        S.Height = 28;
        S.Width = 1000;
        S.Tabs.Options()->Padding()->SetLeft(200);
        S.Tabs.Options()->SetItemAlign(C.Align);
        S.Tabs.ItemOption()->SetMinWidth(150);
        S.Tabs.ItemOption()->SetHeight(22);
        S.Tabs.SetActiveIndex(C.Active);
        EXPECT_EQ(S.Rect(0), C.Tab0) << C.Ppi << " " << C.Align << " " << C.Active;
        EXPECT_EQ(S.Rect(1), C.Tab1) << C.Ppi << " " << C.Align << " " << C.Active;
    }
    // At 96 pixels per inch a strip of 28 is 26 high: an idle tab of 21 from 5 to 27.
    {
        TMetricsScope M(96);
        TStrip S({"A"});
        S.Height = 28;
        EXPECT_EQ(S.Rect(0), TRect(9, 5, 66, 27));
    }
    // A main form that is not Scaled keeps widths and heights, but the left
    // padding is scaled all the same.
    TMetricsScope M(96, false);
    TStrip S({"A", "B"});
    S.Height = 28;
    S.Width = 1000;
    S.Tabs.Options()->Padding()->SetLeft(200);
    S.Tabs.ItemOption()->SetMinWidth(150);
    S.Tabs.ItemOption()->SetHeight(22);
    EXPECT_EQ(S.Rect(0), TRect(192, 6, 342, 29));
    EXPECT_EQ(S.Rect(1), TRect(342, 6, 492, 29));
}

TEST(TitleTabsLayout, GetItemAtPosAndHitTest) {
    TMetricsScope M(100);
    TStrip S({"A", "B", "C"}); // tabs of 60 at x 10, 70, 130; y 8 to 31
    S.Tabs.SetEnabled(false);  // the hit test does not care
    struct {
        int X, Y, Start, Item;
    } Cases[] = {
        {10, 8, 0, 0}, {69, 30, 0, 0}, {70, 8, 0, 1},   {189, 8, 0, 2}, {190, 8, 0, -1},
        {9, 8, 0, -1}, {10, 7, 0, -1}, {10, 31, 0, -1}, {10, 8, 1, 1},  {130, 8, 1, -1},
    };
    for (const auto& C : Cases) {
        S.Tabs.SetStartIndex(C.Start);
        EXPECT_EQ(S.Tabs.GetItemAtPos(C.X, C.Y), C.Item)
            << C.X << "," << C.Y << " from " << C.Start;
        bool Hit = true;
        S.Tabs.TitleHitTest(C.X, C.Y, Hit);
        EXPECT_EQ(Hit, C.Item >= 0);
    }
}

TEST(TitleTabsLayout, ButtonsAndCloseButtonRectangles) {
    TMetricsScope M(100);
    TStrip S({"A", "B"});
    S.Tabs.Options()->SetShowAddButton(true);
    S.Tabs.Options()->SetShowScrollButton(true);
    EXPECT_EQ(S.Repaints, 2); // these options repaint at once
    TRect Add, Scroll, Close;
    S.Tabs.GetAddButtonRect(Add);
    S.Tabs.GetScrollButtonRect(Scroll);
    EXPECT_EQ(Add, TRect(130, 8, 162, 31));
    EXPECT_EQ(Scroll, TRect(458, 8, 490, 31));
    EXPECT_TRUE(S.Tabs.PtInAddButton(130, 8));
    EXPECT_FALSE(S.Tabs.PtInAddButton(162, 8));
    S.Tabs.GetCloseButtonRect(1, Close);
    EXPECT_EQ(Close, TRect(110, 11, 126, 27));
    S.Tabs.ItemOption()->SetMinWidth(61); // item options repaint nothing by themselves
    EXPECT_EQ(S.Repaints, 2);
}

TEST(TitleTabsActivation, TabIndexAlwaysReportsAndRepaintsOnChange) {
    TStrip S({"A", "B"});
    S.Tabs.SetTabIndex(1);
    EXPECT_EQ(S.Repaints, 1);
    S.Tabs.SetTabIndex(1);
    EXPECT_EQ(S.Repaints, 1);
    EXPECT_EQ(S.Log, QStringList({"active:1", "active:1"}));
    S.Tabs.SetTabIndex(5); // stored and reported, no tab active
    EXPECT_EQ(S.Tabs.TabIndex(), 5);
    TRect R;
    S.Tabs.GetActiveItemRect(R);
    EXPECT_EQ(R, TRect());
}

TEST(TitleTabsActivation, ClickActivatesDisabledStripIgnoresIt) {
    TMetricsScope M(100);
    TStrip S({"A", "B"});
    S.Tabs.TitleMouseLBDown(75, 12);
    EXPECT_EQ(S.Log, QStringList({"click:1", "active:1"}));
    S.Tabs.TitleMouseLBDown(75, 12); // again: same events, no repaint
    EXPECT_EQ(S.Repaints, 1);
    S.Log.clear();

    S.Tabs.SetEnabled(false);
    S.Tabs.TitleMouseMove(15, 12);
    S.Tabs.TitleMouseLBDown(15, 12);
    S.Tabs.TitleMouseLBUp(15, 12);
    EXPECT_TRUE(S.Log.isEmpty());
    EXPECT_EQ(S.Tabs.TabIndex(), 1);
    // The double click still reaches the core and closes with DblClickToClose.
    S.Tabs.Options()->SetDblClickToClose(true);
    S.Tabs.TitleMouseDblClick(15, 12);
    EXPECT_EQ(S.Texts(), QStringList({"B"}));
}

TEST(TitleTabsActivation, ScrollByKeepsTheActiveTabInView) {
    TMetricsScope M(100);
    TStrip S({"0", "1", "2", "3", "4"});
    S.Width = 230; // three tabs of 60 fit
    S.Tabs.SetTabIndex(0);
    S.Log.clear();
    S.Repaints = 0;
    S.Tabs.ScrollBy(1);
    EXPECT_EQ(S.Tabs.StartIndex(), 1);
    EXPECT_EQ(S.Tabs.TabIndex(), 1);
    EXPECT_EQ(S.Log, QStringList({"active:1"}));
    EXPECT_EQ(S.Repaints, 1); // held until the end of the update
    EXPECT_EQ(S.Tabs.GetItemAtPos(10, 12), 1);
    EXPECT_EQ(S.Tabs.GetItemAtPos(130, 12), 3);
    S.Tabs.SetTabIndex(3);
    S.Log.clear();
    S.Tabs.ScrollBy(-1); // tab 3 no longer shown: the last shown one becomes active
    EXPECT_EQ(S.Log, QStringList({"active:2"}));
    S.Tabs.ScrollBy(-1); // out of range: nothing
    EXPECT_EQ(S.Tabs.StartIndex(), 0);
    // Started past the active tab directly: it still paints, left of the
    // first shown tab, but a point inside its own rectangle does not hit it.
    S.Tabs.SetTabIndex(0);
    S.Tabs.SetStartIndex(1);
    TRect hidden, first;
    S.Tabs.GetItemRect(0, hidden);
    S.Tabs.GetItemRect(1, first);
    ASSERT_GT(hidden.Width(), 0);
    EXPECT_LE(hidden.Right, first.Left);
    const int cx = hidden.Left + hidden.Width() / 2;
    const int cy = hidden.Top + hidden.Height() / 2;
    ASSERT_TRUE(hidden.Contains(cx, cy));
    EXPECT_EQ(S.Tabs.GetItemAtPos(cx, cy), -1);
    EXPECT_EQ(S.Tabs.GetItemAtPos(first.Left, cy), 1);
}

TEST(TitleTabsClose, RulesAndEventOrder) {
    struct {
        QStringList Tabs;
        int Active, Close;
        bool Veto;
        QStringList Log;
        QStringList After;
        int ActiveAfter;
    } Cases[] = {
        {{"A", "B", "C"}, 1, 1, false, {"before:1", "active:2", "after:1"}, {"A", "C"}, 1},
        {{"A", "B", "C"}, 2, 2, false, {"before:2", "active:1", "after:2"}, {"A", "B"}, 1},
        {{"A"}, 0, 0, false, {"before:0", "after:0"}, {}, -1},
        {{"A", "B", "C"}, 2, 0, false, {"before:0", "after:0"}, {"B", "C"}, 1},
        {{"A", "B", "C"}, 0, 2, false, {"before:2", "after:2"}, {"A", "B"}, 0},
        {{"A", "B", "C"}, 1, 1, true, {"before:1"}, {"A", "B", "C"}, 1},
    };
    for (const auto& C : Cases) {
        TStrip S(C.Tabs);
        S.Tabs.SetActiveIndex(C.Active);
        S.Veto = C.Veto;
        S.Tabs.CloseItem(C.Close);
        EXPECT_EQ(S.Log, C.Log) << C.Active << " " << C.Close;
        EXPECT_EQ(S.Texts(), C.After);
        EXPECT_EQ(S.Tabs.ActiveIndex(), C.ActiveAfter);
        EXPECT_EQ(S.Repaints, 1); // one repaint at the end of the update
    }
}

TEST(TitleTabsClose, CloseButtonActsOnReleaseOnly) {
    TMetricsScope M(100);
    TStrip S({"A", "B"});
    S.Tabs.ItemOption()->SetShowCloseButton(true);
    S.Tabs.SetActiveIndex(0);
    // Close button of tab 1: (110, 11, 126, 27).
    S.Tabs.TitleMouseMove(115, 15);
    EXPECT_EQ(S.Tabs.Core()->GetInCloseIndex(), 1);
    S.Tabs.TitleMouseLBDown(115, 15);
    EXPECT_TRUE(S.Log.isEmpty()); // neither activates nor starts a drag
    S.Tabs.TitleMouseLBUp(115, 15);
    EXPECT_EQ(S.Log, QStringList({"before:1", "after:1"}));
    EXPECT_EQ(S.Texts(), QStringList({"A"}));
    S.Tabs.TitleMouseMove(400, 15);
    EXPECT_EQ(S.Tabs.Core()->GetInCloseIndex(), -1);
}

TEST(TitleTabsDrag, SwapThresholdAndFloat) {
    TMetricsScope M(100);
    struct {
        int Dx;
        bool Swaps;
    } Cases[] = {{77, false}, {78, true}, {-78, false}};
    for (const auto& C : Cases) {
        TStrip S({"A", "B", "C"});
        S.Width = 600;
        S.Tabs.Options()->SetSupportItemMove(true);
        S.Tabs.ItemOption()->SetMinWidth(150); // tabs at 10, 160, 310
        S.Tabs.TitleMouseLBDown(20, 12);       // activates tab 0 and starts the drag
        S.Log.clear();
        S.Tabs.TitleMouseMove(20 + C.Dx, 12);
        if (C.Swaps) {
            EXPECT_EQ(S.Log, QStringList({"moved:0-1"}));
            EXPECT_EQ(S.Texts(), QStringList({"B", "A", "C"}));
            EXPECT_EQ(S.Tabs.ActiveIndex(), 1);
        } else {
            EXPECT_TRUE(S.Log.isEmpty()) << C.Dx;
            EXPECT_EQ(S.Texts(), QStringList({"A", "B", "C"}));
            // The first tab floats at most half a tab left of the padding.
            EXPECT_EQ(S.Tabs.Core()->GetActiveItemLeft(), std::max(10 + C.Dx, 10 - 75));
        }
        S.Tabs.TitleMouseLBUp(20 + C.Dx, 12);
        EXPECT_FALSE(S.Tabs.Core()->IsDraging());
    }
}

TEST(TitleTabsLayout, NoWidthPerTabShowsNothingInsteadOfCrashing) {
    TStrip S({"A", "B"});
    S.Tabs.ItemOption()->SetMinWidth(0); // fixed width 0 and no gap
    EXPECT_EQ(S.Tabs.GetVisibleCount(), 0);
    EXPECT_EQ(S.Tabs.GetItemAtPos(10, 12), -1);
}

// Tab strip options and the tab collection.
#include "controls_test_util.h"
#include "tab_options.h"

namespace {
// Collects the tab texts in index order, so a reordering can be compared as one list.
QStringList Texts(const TOstrelTabs& Tabs) {
    QStringList L;
    for (int i = 0; i < Tabs.Count(); ++i)
        L << Tabs.Items(i)->Text();
    return L;
}
void AddTabs(TOstrelTabs& Tabs, const QStringList& Texts) {
    for (const QString& T : Texts)
        Tabs.Add()->SetText(T);
}
} // namespace

TEST(TabOptions, Defaults) {
    TTabHeadOptions O;
    EXPECT_FALSE(O.ShowAddButton());
    EXPECT_FALSE(O.ShowScrollButton());
    EXPECT_FALSE(O.SupportItemMove());
    EXPECT_FALSE(O.DblClickToClose());
    EXPECT_FALSE(O.FixedItemWidth());
    EXPECT_EQ(O.ItemAlign(), tabtop);
    EXPECT_EQ(O.ItemSpace(), 0);
    EXPECT_EQ(O.Padding()->Left(), 10);
    EXPECT_EQ(O.Padding()->Top(), 3);
    EXPECT_EQ(O.Padding()->Right(), 10);
    EXPECT_EQ(O.Padding()->Bottom(), 0);
    EXPECT_EQ(O.BackColor()->StartColor(), clBtnFace);
    EXPECT_EQ(O.BackColor()->Style(), gs_NoGradient);

    // The item options' Over colour is clNone, unlike Normal and Active.
    TTextTabItemOptions I;
    EXPECT_EQ(I.MinWidth(), 90);
    EXPECT_EQ(I.MaxWidth(), 180);
    EXPECT_EQ(I.Height(), 30);
    EXPECT_EQ(I.Padding()->Left(), 3);
    EXPECT_EQ(I.Padding()->Bottom(), 3);
    EXPECT_EQ(I.TextAlign(), taLeftJustify);
    EXPECT_FALSE(I.ShowCloseButton());
    EXPECT_EQ(I.CloseMarginRight(), 4);
    EXPECT_EQ(I.BordWidth(), 0);
    EXPECT_EQ(I.BordColor(), 0u);
    EXPECT_EQ(I.Color()->Normal(), 0xF7F6F5u);
    EXPECT_EQ(I.Color()->Active(), 0xFFF3E5u);
    EXPECT_EQ(I.Color()->Over(), clNone);
}

TEST(TabOptions, WhichWritesReportAChange) {
    struct {
        const char* Name;
        std::function<void(TTabHeadOptions&, TTabItemOptions&)> Write;
        int Changes;
    } Cases[] = {
        {"ShowCloseButton", [](auto&, auto& I) { I.SetShowCloseButton(true); }, 0},
        {"DblClickToClose", [](auto& O, auto&) { O.SetDblClickToClose(true); }, 0},
        {"FixedItemWidth", [](auto& O, auto&) { O.SetFixedItemWidth(true); }, 0},
        {"SupportItemMove", [](auto& O, auto&) { O.SetSupportItemMove(true); }, 0},
        {"CloseMarginRight", [](auto&, auto& I) { I.SetCloseMarginRight(9); }, 0},
        {"Color",
         [](auto&, auto& I) {
             TTabItemColor C;
             // Setting a fresh colour object reports no change either.
             I.SetColor(&C);
         },
         0},
        {"ShowAddButton unchanged", [](auto& O, auto&) { O.SetShowAddButton(false); }, 1},
        {"ShowScrollButton", [](auto& O, auto&) { O.SetShowScrollButton(true); }, 1},
        {"ItemSpace", [](auto& O, auto&) { O.SetItemSpace(2); }, 1},
        {"MinWidth", [](auto&, auto& I) { I.SetMinWidth(50); }, 1},
        {"BordColor", [](auto&, auto& I) { I.SetBordColor(1); }, 1},
    };
    for (const auto& C : Cases) {
        TTabHeadOptions O;
        TTabItemOptions I;
        // One counter is shared by both objects, so a case counts changes from either. Fresh
        // objects per case keep the counts apart.
        int N = 0;
        O.OnChange = [&](TObject*) { ++N; };
        I.OnChange = [&](TObject*) { ++N; };
        C.Write(O, I);
        EXPECT_EQ(N, C.Changes) << C.Name;
    }
    // The option classes have no copy of their own.
    TTabHeadOptions A, B;
    // Assign between head option objects throws EConvertError instead of copying.
    EXPECT_THROW(A.Assign(&B), EConvertError);
}

TEST(TabCollection, SwapInsertAssignAndIndexErrors) {
    TOstrelTabs Tabs;
    int Changes = 0;
    Tabs.OnChange = [&](TObject*) { ++Changes; };
    AddTabs(Tabs, {"A", "B", "C"});
    // Each Add with its SetText counts as one change: three tabs give 3.
    EXPECT_EQ(Changes, 3);
    // A new tab starts with no image index, -1.
    EXPECT_EQ(Tabs.Items(0)->ImgIndex(), -1);
    Tabs.SwapTab(0, 2);
    // SwapTab(0, 2) moves A from index 0 to 2 and shifts B and C left, giving B, C, A rather than
    // C, B, A.
    EXPECT_EQ(Texts(Tabs), QStringList({"B", "C", "A"}));
    Tabs.Delete(0);
    EXPECT_EQ(Changes, 3); // neither swap nor delete reports
    // After deleting B, inserting at 0 puts N in front and reports the fourth change.
    Tabs.Insert(0)->SetText("N");
    EXPECT_EQ(Texts(Tabs), QStringList({"N", "C", "A"}));
    EXPECT_EQ(Changes, 4);
    // Index 3 is past the last of three tabs.
    EXPECT_THROW(Tabs.Items(3), EListError);

    // Assigning from a tab at position 3 of another collection moves the target there.
    TOstrelTabs Other;
    AddTabs(Other, {"p", "q", "r", "s"});
    Other.Items(3)->SetImgIndex(5);
    Tabs.Add()->SetText("D");
    Tabs.Items(0)->Assign(Other.Items(3));
    // Before this the list is N, C, A, D; N takes s's text and image index and moves to index 3,
    // s's index in Other.
    EXPECT_EQ(Texts(Tabs), QStringList({"C", "A", "D", "s"}));
    EXPECT_EQ(Tabs.Items(3)->ImgIndex(), 5);
    // DisplayName here equals the text.
    EXPECT_EQ(Tabs.Items(3)->DisplayName(), QStringLiteral("s"));
}

/*
 * Holds the option values of the tab strip and its tabs, and the tab collection. Most setters
 * store the value and then fire OnChange. The collection owns its tabs through unique_ptr and
 * hands out raw pointers, which become invalid once a tab is deleted, cleared or replaced by
 * Assign. Only Add and Insert report a change; moves, deletes, clears and assignment do not.
 */
#include "tab_options.h"

TTabHeadOptions::TTabHeadOptions(QObject* Control) {
    // The control argument is not kept.
    Q_UNUSED(Control);
    FBackColor.SetStartColor(clBtnFace);
    FBackColor.SetEndColor(6710886);
    FBackColor.SetStyle(gs_NoGradient);
}

void TTabHeadOptions::SetShowScrollButton(bool Value) {
    FShowScrollButton = Value;
    Changed();
}
void TTabHeadOptions::SetShowAddButton(bool Value) {
    FShowAddButton = Value;
    Changed();
}
void TTabHeadOptions::SetFont(const TFont* Value) {
    FFont.Assign(Value);
    Changed();
}
void TTabHeadOptions::SetPadding(const TMargins* Value) {
    FPadding.Assign(Value);
    Changed();
}
void TTabHeadOptions::SetItemAlign(TItemAlign Value) {
    FItemAlign = Value;
    Changed();
}
void TTabHeadOptions::SetItemSpace(int Value) {
    FItemSpace = Value;
    Changed();
}
void TTabHeadOptions::SetBackColor(const TGradientColor* Value) {
    FBackColor.Assign(Value);
    Changed();
}
void TTabHeadOptions::Changed() {
    if (OnChange)
        OnChange(this);
}

// ---------------------------------------------------------------------------
TTabItemOptions::TTabItemOptions(QObject* Control) {
    // The control argument is not kept. Over starts as clNone, which makes a hovered tab draw no
    // fill of its own.
    Q_UNUSED(Control);
    FColor.SetNormal(16250613);
    FColor.SetActive(16774117);
    FColor.SetOver(clNone);
}

void TTabItemOptions::SetMinWidth(int Value) {
    FMinWidth = Value;
    Changed();
}
void TTabItemOptions::SetHeight(int Value) {
    FHeight = Value;
    Changed();
}
void TTabItemOptions::SetMaxWidth(int Value) {
    FMaxWidth = Value;
    Changed();
}
void TTabItemOptions::SetPadding(const TMargins* Value) {
    FPadding.Assign(Value);
    Changed();
}
void TTabItemOptions::SetTextAlign(TAlignment Value) {
    FTextAlign = Value;
    Changed();
}
void TTabItemOptions::SetColor(const TTabItemColor* Value) {
    // Copies the three colours one by one and fires no OnChange.
    FColor.SetNormal(Value->Normal());
    FColor.SetActive(Value->Active());
    FColor.SetOver(Value->Over());
}
void TTabItemOptions::SetBordWidth(int Value) {
    FBordWidth = Value;
    Changed();
}
void TTabItemOptions::SetBordColor(TColor Value) {
    FBordColor = Value;
    Changed();
}
void TTabItemOptions::Changed() {
    if (OnChange)
        OnChange(this);
}

// ---------------------------------------------------------------------------
int TOstrelTabItem::Index() const {
    // Found by a linear search. A tab that is not in any collection answers -1.
    return FCollection ? FCollection->IndexOf(this) : -1;
}

void TOstrelTabItem::SetIndex(int Value) {
    const int Cur = Index();
    // A tab outside any collection ignores the call. A Value outside 0..Count-1 raises EListError
    // from Move.
    if (Cur >= 0 && Value != Cur)
        FCollection->Move(Cur, Value);
}

QString TOstrelTabItem::DisplayName() const {
    return FText.isEmpty() ? ClassName() : FText;
}

void TOstrelTabItem::Assign(const TPersistent* Source) {
    auto* S = dynamic_cast<const TOstrelTabItem*>(Source);
    if (!S)
        return;
    FText = S->FText;
    FImgIndex = S->FImgIndex;
    // The source's index is applied in this tab's collection, so it must exist there or EListError
    // is raised.
    if (S->FCollection)
        SetIndex(S->Index());
}

// ---------------------------------------------------------------------------
TOstrelTabs::TOstrelTabs(QObject* Aowner) {
    Q_UNUSED(Aowner);
}
TOstrelTabs::~TOstrelTabs() = default;

void TOstrelTabs::CheckIndex(int Index) const {
    if (Index < 0 || Index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index).toStdString());
}

TOstrelTabItem* TOstrelTabs::Items(int Index) const {
    CheckIndex(Index);
    return FItems[size_t(Index)].get();
}

void TOstrelTabs::SetItems(int Index, const TOstrelTabItem* Value) {
    Items(Index)->Assign(Value);
}

TOstrelTabItem* TOstrelTabs::Add() {
    return Insert(Count());
}

TOstrelTabItem* TOstrelTabs::Insert(int Index) {
    // Index may equal Count, which appends. Anything outside 0..Count raises EListError before any
    // tab is made.
    if (Index < 0 || Index > Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index).toStdString());
    auto Item = std::make_unique<TOstrelTabItem>(this);
    TOstrelTabItem* Raw = Item.get();
    FItems.insert(FItems.begin() + Index, std::move(Item));
    Changed();
    return Raw;
}

void TOstrelTabs::Move(int From, int To) {
    CheckIndex(From);
    CheckIndex(To);
    if (From == To)
        return;
    // Erase first, then insert at To. For example, [A,B,C,D] with Move(0, 2) becomes [B,C,A,D].
    auto Item = std::move(FItems[size_t(From)]);
    FItems.erase(FItems.begin() + From);
    FItems.insert(FItems.begin() + To, std::move(Item));
}

void TOstrelTabs::SwapTab(int Aindex, int BIndex) {
    // A move, not an exchange: the tabs between the two indices shift by one.
    Move(Aindex, BIndex);
}

void TOstrelTabs::Delete(int Index) {
    CheckIndex(Index);
    FItems.erase(FItems.begin() + Index);
}

void TOstrelTabs::Clear() {
    FItems.clear();
}

int TOstrelTabs::IndexOf(const TOstrelTabItem* Item) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == Item)
            return int(i);
    return -1;
}

void TOstrelTabs::Assign(const TPersistent* Source) {
    auto* S = dynamic_cast<const TOstrelTabs*>(Source);
    if (!S) {
        // A source that is not a tab collection goes to AssignError. Assigning to itself changes
        // nothing.
        AssignError(Source);
        return;
    }
    if (S == this)
        return;
    FItems.clear();
    for (const auto& It : S->FItems) {
        // New tabs are made owned by this collection, and only Text and ImgIndex are copied. The
        // old tabs are destroyed first.
        auto Item = std::make_unique<TOstrelTabItem>(this);
        Item->FText = It->FText;
        Item->FImgIndex = It->FImgIndex;
        FItems.push_back(std::move(Item));
    }
}

void TOstrelTabs::Changed() {
    if (OnChange)
        OnChange(this);
}

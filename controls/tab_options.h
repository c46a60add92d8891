// The data side of the owner-drawn tab strip: shared enumerations and events,
// the options of the strip and of its tabs (they store values and report
// changes), and the collection of tabs.
#pragma once

#include "control_base.h"
#include "graphics.h"

#include <memory>
#include <vector>

// tabtop: tabs stand on the lower edge of the strip; tabbottom: they hang
// from the upper edge.
enum TItemAlign { tabtop = 0, tabbottom = 1 };
enum TItemState { is_Normal = 0, is_Active = 1, is_Down = 2, is_Over = 3 };
enum TScrollState { sbs_Normal = 0, sbs_Left = 1, sbs_Right = 2 };

using TTabHeadItemEvent = std::function<void(TObject* Sender, int AIndex)>;
using TTabHeadItemMoveEvent = std::function<void(TObject* Sender, int OldIndex, int NewIndex)>;
// The handler clears Aclose to keep the tab.
using TTabHeadCloseClickEvent = std::function<void(TObject* Sender, int Aindex, bool& Aclose)>;
// The handler stores a size in pixels.
using TOnGetSizeEvent = std::function<void(TObject* Sender, int& ASize)>;

// Options of the whole strip. Padding values are pixels at 100 %.
class TTabHeadOptions : public TPersistent {
  public:
    explicit TTabHeadOptions(QObject* Control = nullptr);

    bool DblClickToClose() const { return FDblClickToClose; }
    void SetDblClickToClose(bool Value) { FDblClickToClose = Value; }
    bool FixedItemWidth() const { return FFixedItemWidth; }
    void SetFixedItemWidth(bool Value) { FFixedItemWidth = Value; }
    bool ShowScrollButton() const { return FShowScrollButton; }
    void SetShowScrollButton(bool Value);
    bool ShowAddButton() const { return FShowAddButton; }
    void SetShowAddButton(bool Value);
    bool SupportItemMove() const { return FSupportItemMove; }
    void SetSupportItemMove(bool Value) { FSupportItemMove = Value; }
    TFont* Font() { return &FFont; }
    const TFont* Font() const { return &FFont; }
    void SetFont(const TFont* Value);
    TMargins* Padding() { return &FPadding; }
    const TMargins* Padding() const { return &FPadding; }
    void SetPadding(const TMargins* Value);
    TItemAlign ItemAlign() const { return FItemAlign; }
    void SetItemAlign(TItemAlign Value);
    int ItemSpace() const { return FItemSpace; }
    void SetItemSpace(int Value);
    TGradientColor* BackColor() { return &FBackColor; }
    const TGradientColor* BackColor() const { return &FBackColor; }
    void SetBackColor(const TGradientColor* Value);

    QString ClassName() const override { return QStringLiteral("TTabHeadOptions"); }

    TNotifyEvent OnChange;

  private:
    void Changed();
    bool FDblClickToClose = false;
    bool FFixedItemWidth = false;
    bool FShowScrollButton = false;
    bool FShowAddButton = false;
    bool FSupportItemMove = false;
    TFont FFont;
    TMargins FPadding{10, 3, 10, 0};
    TItemAlign FItemAlign = tabtop;
    int FItemSpace = 0;
    TGradientColor FBackColor;
};

// The look of every tab. Widths and heights are pixels at 100 %.
class TTabItemOptions : public TPersistent {
  public:
    explicit TTabItemOptions(QObject* Control = nullptr);

    int MinWidth() const { return FMinWidth; }
    void SetMinWidth(int Value);
    int Height() const { return FHeight; }
    void SetHeight(int Value);
    int MaxWidth() const { return FMaxWidth; }
    void SetMaxWidth(int Value);
    TMargins* Padding() { return &FPadding; }
    const TMargins* Padding() const { return &FPadding; }
    void SetPadding(const TMargins* Value);
    TAlignment TextAlign() const { return FTextAlign; }
    void SetTextAlign(TAlignment Value);
    TTabItemColor* Color() { return &FColor; }
    const TTabItemColor* Color() const { return &FColor; }
    void SetColor(const TTabItemColor* Value); // copies; no OnChange
    int BordWidth() const { return FBordWidth; }
    void SetBordWidth(int Value);
    TColor BordColor() const { return FBordColor; }
    void SetBordColor(TColor Value);
    bool ShowCloseButton() const { return FShowCloseButton; }
    void SetShowCloseButton(bool Value) { FShowCloseButton = Value; }
    int CloseMarginRight() const { return FCloseMarginRight; }
    void SetCloseMarginRight(int Value) { FCloseMarginRight = Value; }

    QString ClassName() const override { return QStringLiteral("TTabItemOptions"); }

    TNotifyEvent OnChange;

  private:
    void Changed();
    int FMinWidth = 90;
    int FHeight = 30;
    int FMaxWidth = 180;
    TMargins FPadding{3, 3, 3, 3};
    TAlignment FTextAlign = taLeftJustify;
    TTabItemColor FColor;
    int FBordWidth = 0;
    TColor FBordColor = 0;
    bool FShowCloseButton = false;
    int FCloseMarginRight = 4;
};

class TTextTabItemOptions : public TTabItemOptions {
  public:
    using TTabItemOptions::TTabItemOptions;
    QString ClassName() const override { return QStringLiteral("TTextTabItemOptions"); }
};

class TOstrelTabs;

// One tab.
class TOstrelTabItem : public TPersistent {
  public:
    explicit TOstrelTabItem(TOstrelTabs* Collection = nullptr) : FCollection(Collection) {}

    QString Text() const { return FText; }
    void SetText(const QString& Value) { FText = Value; }
    int ImgIndex() const { return FImgIndex; }
    void SetImgIndex(int Value) { FImgIndex = Value; }

    TOstrelTabs* Collection() const { return FCollection; }
    // Position in the collection (-1 when in none).
    int Index() const;
    void SetIndex(int Value);
    // Text, or the item's standard name when Text is empty.
    QString DisplayName() const;

    // From another tab: Text and ImgIndex, then this tab moves to the
    // position the source has in its own collection; other sources are
    // ignored.
    void Assign(const TPersistent* Source) override;
    QString ClassName() const override { return QStringLiteral("TOstrelTabItem"); }

  private:
    friend class TOstrelTabs;
    TOstrelTabs* FCollection;
    QString FText;
    int FImgIndex = -1;
};

// The tabs in display order.
class TOstrelTabs : public TPersistent {
  public:
    explicit TOstrelTabs(QObject* Aowner = nullptr);
    ~TOstrelTabs() override;

    int Count() const { return int(FItems.size()); }
    // Raises EListError when Index is out of range.
    TOstrelTabItem* Items(int Index) const;
    void SetItems(int Index, const TOstrelTabItem* Value);

    // Appends an empty tab and reports the change.
    TOstrelTabItem* Add();
    // A new empty tab at Index (later tabs move right); reports the change.
    TOstrelTabItem* Insert(int Index);
    // Moves the tab at Aindex to BIndex (the ones between shift by one); no
    // change report.
    void SwapTab(int Aindex, int BIndex);
    // Removes the tab at Index; no change report.
    void Delete(int Index);
    void Clear();
    int IndexOf(const TOstrelTabItem* Item) const;
    void Move(int From, int To);

    void Assign(const TPersistent* Source) override;
    QString ClassName() const override { return QStringLiteral("TOstrelTabs"); }

    TNotifyEvent OnChange;

  private:
    void CheckIndex(int Index) const;
    void Changed();
    std::vector<std::unique_ptr<TOstrelTabItem>> FItems;
};

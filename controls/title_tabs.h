// The tab strip that lives in a window's caption. It has no window of its
// own: its host tells it its size (OnGetWidth, OnGetHeight), hands it mouse
// input in strip coordinates, asks it what lies under a point and lets it
// paint into a painter; it asks for repaints through OnRePaint only.
#pragma once

#include "tab_strip_core.h"

#include <memory>

class TCustomTextTitleTabs : public TComponent,
                             public IOstrelTitleTabEvent,
                             public IOstrelTabHeadEvent {
  public:
    TCustomTextTitleTabs();
    ~TCustomTextTitleTabs() override;

    TOstrelTabs* Tabs() { return FTabs.get(); }
    // Copies the given tabs, then repaints.
    void SetTabs(const TOstrelTabs* Value) override;
    TTabHeadOptions* Options() { return FHeadOption.get(); }
    TTextTabItemOptions* ItemOption() { return FItemOption.get(); }
    TTextTabHeadCore* Core() { return FHeadCore.get(); }

    // The active tab. Writing goes through the core: repaint when it
    // changes, OnActiveIndexChanged every time.
    int TabIndex() const { return FActiveIndex; }
    void SetTabIndex(int Value) override;
    int ActiveIndex() const { return FActiveIndex; }
    int StartIndex() const { return FStartIndex; }
    // Stores and repaints when the value changes; no range check.
    void SetStartIndex(int Value) override;
    TImageList* Images() const { return FImages; }
    QMenu* ItemMenu() const { return FItemMenu; }
    // Gates mouse input only (the double click still passes).
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value) { FEnabled = Value; }
    int PopupIndex() const { return FPopupIndex; }

    void BeginUpdate() override;
    void EndUpdate() override;
    void repaint() { DoRepaint(); }
    void CloseItem(int AIndex) override;

    TTabHeadItemEvent OnItemClick;
    TTabHeadItemEvent OnItemDblClick;
    TTabHeadCloseClickEvent OnItemBeforeClose;
    TTabHeadItemEvent OnItemAfterClose;
    TTabHeadItemEvent OnActiveIndexChanged;
    TNotifyEvent OnAddButtonClick;
    TTabHeadItemMoveEvent OnItemMoved;
    TNotifyEvent OnDblClick;
    TNotifyEvent OnRePaint;
    TOnGetSizeEvent OnGetWidth;
    TOnGetSizeEvent OnGetHeight;

    // IOstrelTitleTabEvent
    void TitleMouseMove(int mx, int my) override;
    void TitleMouseLBDown(int mx, int my) override;
    void TitleMouseLBUp(int mx, int my) override;
    void TitleMouseDblClick(int mx, int my) override;
    void TitleMouseRBDown(int mx, int my) override;
    void TitleMouseRBUp(int mx, int my) override;
    void TitleHitTest(int mx, int my, bool& AResult) override;
    void TitleMouseLeave() override;
    void PaintTabs(QPainter& ADC, const TRect& ARect) override = 0;
    TNotifyEvent GetOnRePaint() override { return OnRePaint; }
    void SetOnRePaint(const TNotifyEvent& Value) override { OnRePaint = Value; }
    TOnGetSizeEvent GetOnGetWidth() override { return OnGetWidth; }
    void SetOnGetWidth(const TOnGetSizeEvent& Value) override { OnGetWidth = Value; }
    TOnGetSizeEvent GetOnGetHeight() override { return OnGetHeight; }
    void SetOnGetHeight(const TOnGetSizeEvent& Value) override { OnGetHeight = Value; }
    TTabItemOptions* GetItemOption() override { return FItemOption.get(); }
    // Raises EConvertError: the options have no copy of their own.
    void SetItemOption(const TTabItemOptions* Value) override;
    TTabHeadOptions* GetOptions() override { return FHeadOption.get(); }
    // Raises EConvertError: the options have no copy of their own.
    void SetOptions(const TTabHeadOptions* Value) override;

    // IOstrelTabHeadEvent: layout and hit testing in strip coordinates.
    void DoRepaint() override;
    void ScrollBy(int delta) override;
    int GetItemAtPos(int x, int y) override;
    bool PtInScrollButton(int x, int y) override;
    bool PtInAddButton(int x, int y) override;
    int GetItemWidth() override;
    void GetItemRect(int AIndex, TRect& ARect) override;
    void GetCloseButtonRect(int AIndex, TRect& ARect) override;
    void GetActiveItemRect(TRect& ARect) override;
    void GetAddButtonRect(TRect& ARect) override;
    void GetScrollButtonRect(TRect& ARect) override;
    int GetVisibleCount() override;
    int GetHeadWidth() override;
    TImageList* GetImages() override { return FImages; }
    void SetImages(TImageList* Value) override { FImages = Value; }
    int GetTabIndex() override { return FActiveIndex; }
    int GetActiveIndex() override { return FActiveIndex; }
    void SetActiveIndex(int Value) override { FActiveIndex = Value; }
    TOstrelTabs* GetTabs() override { return FTabs.get(); }
    QMenu* GetItemMenu() override { return FItemMenu; }
    void SetItemMenu(QMenu* Value) override { FItemMenu = Value; }
    int GetStartIndex() override { return FStartIndex; }
    int GetPopupIndex() override { return FPopupIndex; }
    void SetPopupIndex(int Value) override { FPopupIndex = Value; }
    TNotifyEvent GetOnAddButtonClick() override { return OnAddButtonClick; }
    TNotifyEvent GetOnDblClick() override { return OnDblClick; }
    TTabHeadItemEvent GetOnItemAfterClose() override { return OnItemAfterClose; }
    TTabHeadCloseClickEvent GetOnItemBeforeClose() override { return OnItemBeforeClose; }
    TTabHeadItemEvent GetOnItemClick() override { return OnItemClick; }
    TTabHeadItemEvent GetOnItemDblClick() override { return OnItemDblClick; }
    TTabHeadItemEvent GetOnActiveIndexChanged() override { return OnActiveIndexChanged; }
    TTabHeadItemMoveEvent GetOnItemMoved() override { return OnItemMoved; }
    void SetOnItemClick(const TTabHeadItemEvent& Value) override { OnItemClick = Value; }
    void SetOnAddButtonClick(const TNotifyEvent& Value) override { OnAddButtonClick = Value; }
    void SetOnDblClick(const TNotifyEvent& Value) override { OnDblClick = Value; }
    void SetOnItemAfterClose(const TTabHeadItemEvent& Value) override { OnItemAfterClose = Value; }
    void SetOnItemBeforeClose(const TTabHeadCloseClickEvent& Value) override {
        OnItemBeforeClose = Value;
    }
    void SetOnItemDblClick(const TTabHeadItemEvent& Value) override { OnItemDblClick = Value; }
    void SetOnActiveIndexChanged(const TTabHeadItemEvent& Value) override {
        OnActiveIndexChanged = Value;
    }
    void SetOnItemMoved(const TTabHeadItemMoveEvent& Value) override { OnItemMoved = Value; }

  protected:
    // The strip's height in pixels (scaled when the main form is Scaled).
    int HeadHeight();
    // Room for the tabs: width less paddings, 10 pixels and shown buttons.
    int FreeWidth();

    std::unique_ptr<TOstrelTabs> FTabs;
    std::unique_ptr<TTextTabHeadCore> FHeadCore;
    std::unique_ptr<TTabHeadOptions> FHeadOption;
    std::unique_ptr<TTextTabItemOptions> FItemOption;
    TImageList* FImages = nullptr;
    int FStartIndex = 0;
    int FActiveIndex = -1;
    int FPopupIndex = -1;
    int FAddbuttonWidth = 0;
    int FScrollButtonWidth = 0;
    QMenu* FItemMenu = nullptr;
    bool FUpdating = false;
    bool FEnabled = true;

  private:
    void OptionsChanged(TObject* Sender);
    void TabsChanged(TObject* Sender);
};

// The caption tab strip with Windows-10-like defaults and its paint routine.
class TOstrelWin10TitleTabs : public TCustomTextTitleTabs {
  public:
    TOstrelWin10TitleTabs();
    // Paints the strip; the strip's origin is the painter's origin, ARect
    // only bounds the background and the base line.
    void PaintTabs(QPainter& ADC, const TRect& ARect) override;
};

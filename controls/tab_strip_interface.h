// The interfaces between the parts of the tab strip: the core's operations
// (IOstrelTabHeadCore), the owner's side that the core queries and notifies
// (IOstrelTabHeadEvent) and the view that a window caption uses to drive a
// title tab strip (IOstrelTitleTabEvent). Coordinates are the strip's.
#pragma once

#include "tab_options.h"

#include <QPainter>

// Only pointers to QMenu pass through these interfaces, so a forward declaration is enough here.
class QMenu;

// Called by the owner. TCustomTextTitleTabs forwards caption mouse calls to the DoMouse methods,
// sets the active tab through DoSetActive, closes tabs through DoCloseItem between BeginUpdate and
// EndUpdate, and paints through the DoDraw methods.
class IOstrelTabHeadCore {
  public:
    virtual ~IOstrelTabHeadCore() = default;
    virtual TScrollState getScrollState() = 0;
    virtual int GetInCloseIndex() = 0;
    virtual TItemState GetItemState(int AIndex) = 0;
    // The owner's GetActiveItemRect reads this as the active tab's left edge while a drag is under
    // way and item moving is on, so the tab is drawn there rather than at its slot.
    virtual int GetActiveItemLeft() = 0;
    virtual bool IsDraging() = 0;
    virtual void DoMouseLBDown(int mx, int my) = 0;
    virtual void DoMouseLBUp(int mx, int my) = 0;
    virtual void DoMouseMove(int mx, int my) = 0;
    virtual void DoMouseDblClick(int mx, int my) = 0;
    virtual void DoMouseRBDown(int mx, int my) = 0;
    virtual void DoMouseRBUp(int mx, int my) = 0;
    virtual void DoItemClick(int AIndex) = 0;
    virtual void DoItemDblClick(int AIndex) = 0;
    virtual void DoItemRightClick(int AIndex) = 0;
    virtual void DoItemCloseClick(int AIndex) = 0;
    virtual void DoAddButtonClick() = 0;
    virtual void DoDblClick() = 0;
    virtual void DoScrollButtonClick(bool bleft) = 0;
    virtual void DoCloseItem(int AIndex) = 0;
    virtual bool DoBeforeCloseItem(int AIndex) = 0;
    virtual void DoAfterCloseItem(int AIndex) = 0;
    virtual void DoMoveItem(int Aindex, int Bindex) = 0;
    virtual void DoSetActive(int Aindex) = 0;
    virtual void DoItemStartDrag(int Aindex, int mx, int my) = 0;
    virtual void DoItemDragOver(int Aindex, int mx, int my) = 0;
    virtual void DoItemEndDrag(int Aindex, int mx, int my) = 0;
    // TOstrelWin10TitleTabs::PaintTabs calls these in a fixed order: background, scroll button,
    // each visible inactive tab, add button, the core's tab line, then the active tab, so it is
    // drawn over the line.
    virtual void DoDrawBackground(QPainter& ACanvas, const TRect& Arect) = 0;
    virtual void DoDrawItem(QPainter& ACanvas, const TRect& Arect, int Aindex) = 0;
    virtual void DoDrawAddButton(QPainter& ACanvas, const TRect& Arect) = 0;
    virtual void DoDrawScrollButton(QPainter& ACanvas, const TRect& Arect) = 0;
};

// Implemented by TCustomTextTitleTabs. Rectangle queries fill the out parameter. There, the add,
// scroll and active rectangles come back as an empty TRect when the element is hidden, no tab is
// visible or the active index is out of range.
class IOstrelTabHeadEvent {
  public:
    virtual ~IOstrelTabHeadEvent() = default;
    // In TCustomTextTitleTabs these set one bool, not a counter. BeginUpdate stops DoRepaint, and
    // EndUpdate clears the bool and repaints once, so a nested pair ends the suppression at its
    // inner EndUpdate.
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    virtual void CloseItem(int AIndex) = 0;
    virtual void DoRepaint() = 0;
    // Moves the first shown tab by delta. A result outside 0 to Count minus 1 is ignored, and an
    // active tab left outside the new window is moved into it.
    virtual void ScrollBy(int delta) = 0;
    // Returns -1 when no visible tab contains the point; tabs scrolled out of view are never hit.
    virtual int GetItemAtPos(int x, int y) = 0;
    virtual bool PtInScrollButton(int x, int y) = 0;
    virtual bool PtInAddButton(int x, int y) = 0;
    virtual int GetItemWidth() = 0;
    virtual void GetItemRect(int AIndex, TRect& ARect) = 0;
    virtual void GetCloseButtonRect(int AIndex, TRect& ARect) = 0;
    virtual void GetActiveItemRect(TRect& ARect) = 0;
    virtual void GetAddButtonRect(TRect& ARect) = 0;
    virtual void GetScrollButtonRect(TRect& ARect) = 0;
    virtual int GetVisibleCount() = 0;
    virtual int GetHeadWidth() = 0;
    virtual TTabItemOptions* GetItemOption() = 0;
    virtual void SetItemOption(const TTabItemOptions* Value) = 0;
    virtual TImageList* GetImages() = 0;
    virtual void SetImages(TImageList* Value) = 0;
    virtual int GetTabIndex() = 0;
    virtual void SetTabIndex(int Value) = 0;
    virtual int GetActiveIndex() = 0;
    // Stores the index without repaint or event.
    virtual void SetActiveIndex(int Value) = 0;
    virtual TTabHeadOptions* GetOptions() = 0;
    virtual void SetOptions(const TTabHeadOptions* Value) = 0;
    virtual TOstrelTabs* GetTabs() = 0;
    virtual void SetTabs(const TOstrelTabs* Value) = 0;
    virtual QMenu* GetItemMenu() = 0;
    virtual void SetItemMenu(QMenu* Value) = 0;
    virtual int GetStartIndex() = 0;
    virtual void SetStartIndex(int Value) = 0;
    virtual int GetPopupIndex() = 0;
    virtual void SetPopupIndex(int Value) = 0;
    virtual TNotifyEvent GetOnAddButtonClick() = 0;
    virtual TNotifyEvent GetOnDblClick() = 0;
    virtual TTabHeadItemEvent GetOnItemAfterClose() = 0;
    virtual TTabHeadCloseClickEvent GetOnItemBeforeClose() = 0;
    virtual TTabHeadItemEvent GetOnItemClick() = 0;
    virtual TTabHeadItemEvent GetOnItemDblClick() = 0;
    virtual TTabHeadItemEvent GetOnActiveIndexChanged() = 0;
    virtual TTabHeadItemMoveEvent GetOnItemMoved() = 0;
    virtual void SetOnItemClick(const TTabHeadItemEvent& Value) = 0;
    virtual void SetOnAddButtonClick(const TNotifyEvent& Value) = 0;
    virtual void SetOnDblClick(const TNotifyEvent& Value) = 0;
    virtual void SetOnItemAfterClose(const TTabHeadItemEvent& Value) = 0;
    virtual void SetOnItemBeforeClose(const TTabHeadCloseClickEvent& Value) = 0;
    virtual void SetOnItemDblClick(const TTabHeadItemEvent& Value) = 0;
    virtual void SetOnActiveIndexChanged(const TTabHeadItemEvent& Value) = 0;
    virtual void SetOnItemMoved(const TTabHeadItemMoveEvent& Value) = 0;
};

class IOstrelTitleTabEvent {
  public:
    virtual ~IOstrelTitleTabEvent() = default;
    virtual void TitleMouseMove(int mx, int my) = 0;
    virtual void TitleMouseLBDown(int mx, int my) = 0;
    virtual void TitleMouseLBUp(int mx, int my) = 0;
    virtual void TitleMouseDblClick(int mx, int my) = 0;
    virtual void TitleMouseRBDown(int mx, int my) = 0;
    virtual void TitleMouseRBUp(int mx, int my) = 0;
    // In TCustomTextTitleTabs, sets AResult true when a visible tab, the add button or the scroll
    // button lies under the point; Enabled is not checked.
    virtual void TitleHitTest(int mx, int my, bool& AResult) = 0;
    virtual void TitleMouseLeave() = 0;
    virtual void PaintTabs(QPainter& ADC, const TRect& ARect) = 0;
    virtual TNotifyEvent GetOnRePaint() = 0;
    virtual void SetOnRePaint(const TNotifyEvent& Value) = 0;
    // The size events write into an int passed by reference; with no handler set, width and height
    // stay 0.
    virtual TOnGetSizeEvent GetOnGetWidth() = 0;
    virtual void SetOnGetWidth(const TOnGetSizeEvent& Value) = 0;
    virtual TOnGetSizeEvent GetOnGetHeight() = 0;
    virtual void SetOnGetHeight(const TOnGetSizeEvent& Value) = 0;
    virtual TTabItemOptions* GetItemOption() = 0;
    virtual void SetItemOption(const TTabItemOptions* Value) = 0;
    virtual TTabHeadOptions* GetOptions() = 0;
    virtual void SetOptions(const TTabHeadOptions* Value) = 0;
};

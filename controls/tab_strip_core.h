// The behaviour of a tab strip that owns no window: mouse input given as
// points becomes hover, press, activation, closing, scrolling and dragging of
// tabs. Geometry, options, tabs and event handlers all come from the owner
// (IOstrelTabHeadEvent); every visible change ends in a repaint request to it.
// TTextTabHeadCore paints the tabs as filled boxes with text.
#pragma once

#include "tab_strip_interface.h"

class TBaseTabHeadCore : public TObject, public IOstrelTabHeadCore {
  public:
    explicit TBaseTabHeadCore(IOstrelTabHeadEvent* Aowner);
    ~TBaseTabHeadCore() override;

    TScrollState getScrollState() override;
    int GetInCloseIndex() override { return FInClose; }
    // Hover wins over active.
    TItemState GetItemState(int AIndex) override;
    int GetActiveItemLeft() override { return FActiveLeft; }
    bool IsDraging() override { return FDragIndex >= 0; }
    void DoMouseLBDown(int mx, int my) override;
    void DoMouseLBUp(int mx, int my) override;
    void DoMouseMove(int mx, int my) override;
    void DoMouseDblClick(int mx, int my) override;
    void DoMouseRBDown(int mx, int my) override;
    void DoMouseRBUp(int mx, int my) override;
    void DoItemClick(int AIndex) override;
    void DoItemDblClick(int AIndex) override;
    void DoItemRightClick(int AIndex) override;
    // Only asks the before-close question; nothing is closed.
    void DoItemCloseClick(int AIndex) override;
    void DoAddButtonClick() override;
    void DoDblClick() override;
    void DoScrollButtonClick(bool bleft) override;
    void DoCloseItem(int AIndex) override;
    bool DoBeforeCloseItem(int AIndex) override;
    void DoAfterCloseItem(int AIndex) override;
    void DoMoveItem(int Aindex, int Bindex) override;
    void DoSetActive(int Aindex) override;
    void DoItemStartDrag(int Aindex, int mx, int my) override;
    void DoItemDragOver(int Aindex, int mx, int my) override;
    void DoItemEndDrag(int Aindex, int mx, int my) override;

    // Fills the strip background with the options' back colour.
    void DoDrawBackground(QPainter& ACanvas, const TRect& Arect) override;
    virtual void DoDrawTabLine(QPainter& ACanvas, const TRect& Arect) = 0;

    // Leaving the strip: no hover, no drag, buttons at rest.
    void DoMouseLeave();

    TMouseState AddState() const { return FAddState; }
    TMouseState LScrollState() const { return FLScrollState; }
    TMouseState RScrollState() const { return FRScrollState; }
    int MouseOverIndex() const { return FMouseOverIndex; }

  protected:
    bool PtInCloseButton(int AIndex, int mx, int my);

    IOstrelTabHeadEvent* FTabHeadIntf;
    TPicture Scroll_B;
    TPicture Scroll_G;
    int FDragIndex = -1;
    TPoint FDragPt;
    int FActiveLeft = 0;
    int FMouseOverIndex = -1;
    TMouseState FAddState = ms_Normal;
    TMouseState FLScrollState = ms_Normal;
    TMouseState FRScrollState = ms_Normal;
    int FInClose = -1;
};

class TTextTabHeadCore : public TBaseTabHeadCore {
  public:
    using TBaseTabHeadCore::TBaseTabHeadCore;

    void DoDrawTabLine(QPainter& ACanvas, const TRect& Arect) override;
    void DoDrawItem(QPainter& ACanvas, const TRect& Arect, int Aindex) override;
    void DoDrawAddButton(QPainter& ACanvas, const TRect& Arect) override;
    void DoDrawScrollButton(QPainter& ACanvas, const TRect& brect) override;
};

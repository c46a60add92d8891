/*
 * Handles mouse input for the tab strip and paints it, reaching the strip only through
 * IOstrelTabHeadEvent (geometry, options, tabs, events and repaint). Mouse moves record hover
 * states for tabs, close buttons, the add button and the two scroll halves. Presses and releases
 * then act on those states and on the hit tests. A press can start a tab drag; later moves swap
 * the dragged tab with its neighbour and set FActiveLeft until the release or the mouse leaving
 * ends the drag. TTextTabHeadCore paints the background, tabs, add button and scroll button from
 * the same hover state.
 */
#include "tab_strip_core.h"

#include <QCursor>
#include <QFontMetrics>
#include <QMenu>

TBaseTabHeadCore::TBaseTabHeadCore(IOstrelTabHeadEvent* Aowner) : FTabHeadIntf(Aowner) {
    LoadPngResource(Scroll_B, QStringLiteral("RES_ARROW_LR_BLACK"));
    LoadPngResource(Scroll_G, QStringLiteral("RES_ARROW_LR_GREY"));
}

TBaseTabHeadCore::~TBaseTabHeadCore() = default;

TScrollState TBaseTabHeadCore::getScrollState() {
    // With scroll buttons hidden the state is always sbs_Normal. The left half is checked first,
    // so it wins if both halves carry a state.
    if (!FTabHeadIntf->GetOptions()->ShowScrollButton())
        return sbs_Normal;
    if (FLScrollState == ms_Over || FLScrollState == ms_Down)
        return sbs_Left;
    if (FRScrollState == ms_Over || FRScrollState == ms_Down)
        return sbs_Right;
    return sbs_Normal;
}

TItemState TBaseTabHeadCore::GetItemState(int AIndex) {
    // Hover beats the active state, so the active tab under the mouse uses the Over colour.
    if (AIndex == FMouseOverIndex)
        return is_Over;
    if (AIndex == FTabHeadIntf->GetActiveIndex())
        return is_Active;
    return is_Normal;
}

bool TBaseTabHeadCore::PtInCloseButton(int AIndex, int mx, int my) {
    TRect R;
    FTabHeadIntf->GetCloseButtonRect(AIndex, R);
    return R.Contains(mx, my);
}

void TBaseTabHeadCore::DoMouseMove(int mx, int my) {
    const int i = FTabHeadIntf->GetItemAtPos(mx, my);
    TTabHeadOptions* Options = FTabHeadIntf->GetOptions();
    // During a drag, moves only shift the dragged tab; hover states stay as they were when the
    // drag began.
    if (Options->SupportItemMove() && FDragIndex >= 0) {
        DoItemDragOver(i, mx, my);
        return;
    }
    bool Changed = false;
    if (FMouseOverIndex != i) {
        FMouseOverIndex = i;
        Changed = true;
    }
    if (FTabHeadIntf->GetItemOption()->ShowCloseButton()) {
        // A close-button hover is tracked only when close buttons are shown.
        const int InClose = (i >= 0 && PtInCloseButton(i, mx, my)) ? i : -1;
        if (InClose != FInClose) {
            FInClose = InClose;
            Changed = true;
        }
    }
    if (Options->ShowAddButton()) {
        const TMouseState S =
            (i == -1 && FTabHeadIntf->PtInAddButton(mx, my)) ? ms_Over : ms_Normal;
        if (S != FAddState) {
            FAddState = S;
            Changed = true;
        }
    }
    if (Options->ShowScrollButton()) {
        TMouseState L = ms_Normal, R = ms_Normal;
        // The add and scroll buttons count as hovered only when the mouse is over no tab.
        if (i == -1 && FTabHeadIntf->PtInScrollButton(mx, my)) {
            TRect Rc;
            FTabHeadIntf->GetScrollButtonRect(Rc);
            // The button splits into halves. With Left 400 and width 40, mx 421 is the right half
            // and mx 420 the left.
            if (mx - Rc.Left > Rc.Width() / 2)
                R = ms_Over;
            else
                L = ms_Over;
        }
        if (L != FLScrollState || R != FRScrollState) {
            FLScrollState = L;
            FRScrollState = R;
            Changed = true;
        }
    }
    // One repaint for all changes, and none when nothing changed.
    if (Changed)
        FTabHeadIntf->DoRepaint();
}

void TBaseTabHeadCore::DoMouseLBDown(int mx, int my) {
    const int i = FTabHeadIntf->GetItemAtPos(mx, my);
    TTabHeadOptions* Options = FTabHeadIntf->GetOptions();
    // A press on a close button neither activates nor starts dragging the tab.
    if (i >= 0 && FTabHeadIntf->GetItemOption()->ShowCloseButton() && PtInCloseButton(i, mx, my))
        return; // a tab closes on release over its close button
    if (i >= 0) {
        DoItemClick(i);
        if (Options->SupportItemMove())
            DoItemStartDrag(i, mx, my);
    } else if (Options->ShowAddButton() && FTabHeadIntf->PtInAddButton(mx, my)) {
        // The add button fires on the press, not the release.
        FAddState = ms_Down;
        DoAddButtonClick();
    } else if (Options->ShowScrollButton() && FTabHeadIntf->PtInScrollButton(mx, my)) {
        // Scrolls left only when the last mouse move marked the left half. Otherwise it scrolls
        // right.
        DoScrollButtonClick(FLScrollState == ms_Over);
    }
}

void TBaseTabHeadCore::DoMouseLBUp(int mx, int my) {
    const int i = FTabHeadIntf->GetItemAtPos(mx, my);
    // A release during a drag only ends the drag, even over a close button.
    if (FTabHeadIntf->GetOptions()->SupportItemMove() && FDragIndex != -1) {
        DoItemEndDrag(i, mx, my);
        return;
    }
    if (i >= 0 && FTabHeadIntf->GetItemOption()->ShowCloseButton() && PtInCloseButton(i, mx, my)) {
        // EndUpdate runs on both the normal and the exception path, so the update count stays
        // balanced.
        FTabHeadIntf->BeginUpdate();
        try {
            DoCloseItem(i);
        } catch (...) {
            FTabHeadIntf->EndUpdate();
            throw;
        }
        FTabHeadIntf->EndUpdate();
    }
}

void TBaseTabHeadCore::DoMouseDblClick(int mx, int my) {
    const int i = FTabHeadIntf->GetItemAtPos(mx, my);
    if (i >= 0) {
        DoItemDblClick(i);
        return;
    }
    TTabHeadOptions* Options = FTabHeadIntf->GetOptions();
    // A double click on blank strip area fires OnDblClick; one on the add or scroll button does
    // nothing more.
    if ((Options->ShowAddButton() && FTabHeadIntf->PtInAddButton(mx, my)) ||
        (Options->ShowScrollButton() && FTabHeadIntf->PtInScrollButton(mx, my)))
        return;
    DoDblClick();
}

void TBaseTabHeadCore::DoMouseRBDown(int mx, int my) {
    Q_UNUSED(mx);
    Q_UNUSED(my);
}

void TBaseTabHeadCore::DoMouseRBUp(int mx, int my) {
    const int i = FTabHeadIntf->GetItemAtPos(mx, my);
    QMenu* Menu = FTabHeadIntf->GetItemMenu();
    if (i >= 0 && Menu) {
        // The strip has no window of its own: the menu opens at the cursor.
        Menu->popup(QCursor::pos());
        // popup() does not wait for the menu, so the popup index is set right after it opens.
        FTabHeadIntf->SetPopupIndex(i);
    }
}

void TBaseTabHeadCore::DoMouseLeave() {
    // Leaving also cancels a drag in progress, without any drag-end handling.
    bool Changed = FMouseOverIndex != -1 || FDragIndex != -1 || FInClose != -1 ||
                   FAddState != ms_Normal || FLScrollState != ms_Normal ||
                   FRScrollState != ms_Normal;
    FMouseOverIndex = -1;
    FDragIndex = -1;
    FInClose = -1;
    FAddState = ms_Normal;
    FLScrollState = ms_Normal;
    FRScrollState = ms_Normal;
    if (Changed)
        FTabHeadIntf->DoRepaint();
}

void TBaseTabHeadCore::DoItemClick(int AIndex) {
    if (auto E = FTabHeadIntf->GetOnItemClick())
        E(this, AIndex);
    // OnItemClick comes first, then activation. OnActiveIndexChanged fires even when the tab was
    // already active.
    DoSetActive(AIndex);
}

void TBaseTabHeadCore::DoItemDblClick(int AIndex) {
    if (auto E = FTabHeadIntf->GetOnItemDblClick())
        E(this, AIndex);
    if (FTabHeadIntf->GetOptions()->DblClickToClose()) {
        // This close runs outside BeginUpdate and EndUpdate, unlike the close button's.
        DoCloseItem(AIndex);
        FTabHeadIntf->DoRepaint();
    }
}

void TBaseTabHeadCore::DoItemRightClick(int AIndex) {
    Q_UNUSED(AIndex);
}

void TBaseTabHeadCore::DoItemCloseClick(int AIndex) {
    DoBeforeCloseItem(AIndex);
}

void TBaseTabHeadCore::DoAddButtonClick() {
    if (auto E = FTabHeadIntf->GetOnAddButtonClick())
        E(this);
}

void TBaseTabHeadCore::DoDblClick() {
    if (auto E = FTabHeadIntf->GetOnDblClick())
        E(this);
}

void TBaseTabHeadCore::DoScrollButtonClick(bool bleft) {
    FTabHeadIntf->ScrollBy(bleft ? -1 : 1);
}

void TBaseTabHeadCore::DoSetActive(int Aindex) {
    if (FTabHeadIntf->GetActiveIndex() != Aindex) {
        FTabHeadIntf->SetActiveIndex(Aindex);
        FTabHeadIntf->DoRepaint();
    }
    // Fires on every call, whether or not the index changed.
    if (auto E = FTabHeadIntf->GetOnActiveIndexChanged())
        E(this, Aindex);
}

bool TBaseTabHeadCore::DoBeforeCloseItem(int AIndex) {
    bool Aclose = true;
    // A handler that clears Aclose keeps the tab open.
    if (auto E = FTabHeadIntf->GetOnItemBeforeClose())
        E(this, AIndex, Aclose);
    return Aclose;
}

void TBaseTabHeadCore::DoAfterCloseItem(int AIndex) {
    if (auto E = FTabHeadIntf->GetOnItemAfterClose())
        E(this, AIndex);
}

void TBaseTabHeadCore::DoMoveItem(int Aindex, int Bindex) {
    // The event sees the indices before the move. The moved tab then becomes active at Bindex.
    if (auto E = FTabHeadIntf->GetOnItemMoved())
        E(this, Aindex, Bindex);
    FTabHeadIntf->GetTabs()->SwapTab(Aindex, Bindex);
    FTabHeadIntf->SetActiveIndex(Bindex);
    FTabHeadIntf->DoRepaint();
}

void TBaseTabHeadCore::DoCloseItem(int AIndex) {
    if (!DoBeforeCloseItem(AIndex))
        return;
    TOstrelTabs* Tabs = FTabHeadIntf->GetTabs();
    const int Active = FTabHeadIntf->GetActiveIndex();
    if (AIndex == Active) {
        // For example, with three tabs and tab 1 active, closing tab 1 reports tab 2 as active,
        // deletes tab 1 and sets index 1, which now holds that tab.
        if (AIndex + 1 < Tabs->Count()) {
            // The event reports the following tab while the closing one
            // still exists; afterwards that tab has the closed one's index.
            DoSetActive(AIndex + 1);
            Tabs->Delete(AIndex);
            FTabHeadIntf->SetActiveIndex(AIndex);
        } else {
            // Closing the last active tab activates its left neighbour. Closing the only tab
            // reports nothing and leaves the active index at -1.
            if (AIndex > 0)
                DoSetActive(AIndex - 1);
            Tabs->Delete(AIndex);
            FTabHeadIntf->SetActiveIndex(AIndex - 1);
        }
    } else if (Active < AIndex) {
        // A tab closed to the right of the active one, or any close while no tab is active, leaves
        // the active index as it is.
        Tabs->Delete(AIndex);
    } else {
        Tabs->Delete(AIndex);
        // A tab closed to the left shifts the active tab down by one index.
        FTabHeadIntf->SetActiveIndex(Active - 1);
    }
    DoAfterCloseItem(AIndex);
}

void TBaseTabHeadCore::DoItemStartDrag(int Aindex, int mx, int my) {
    FDragIndex = Aindex;
    FDragPt = TPoint{mx, my};
}

void TBaseTabHeadCore::DoItemDragOver(int Aindex, int mx, int my) {
    Q_UNUSED(Aindex);
    const int dx = mx - FDragPt.X;
    if (dx == 0)
        return;
    TTabHeadOptions* Options = FTabHeadIntf->GetOptions();
    const int Active = FTabHeadIntf->GetActiveIndex();
    const int Half = FTabHeadIntf->GetItemWidth() / 2;
    TRect Base;
    FTabHeadIntf->GetItemRect(Active, Base);
    int NewLeft = Base.Left + dx;
    // The swap threshold is half a tab plus the item spacing plus 2. With width 100 and spacing 0,
    // the pointer must move more than 52 pixels.
    const bool SwapDue = std::abs(dx) > Options->ItemSpace() + Half + 2;
    if (dx > 0 && SwapDue) {
        // Moves right only when a visible tab lies to the right of the active one.
        if (FTabHeadIntf->GetStartIndex() + FTabHeadIntf->GetVisibleCount() > Active + 1) {
            DoMoveItem(Active, Active + 1);
            // The drag restarts at the new slot, with its anchor shifted by one tab and one gap.
            // Further motion is then measured from there.
            DoItemStartDrag(FTabHeadIntf->GetActiveIndex(),
                            FDragPt.X + FTabHeadIntf->GetItemWidth() + Options->ItemSpace(), my);
            return;
        }
    } else if (dx < 0 && SwapDue) {
        if (Active > FTabHeadIntf->GetStartIndex()) {
            DoMoveItem(Active, Active - 1);
            DoItemStartDrag(FTabHeadIntf->GetActiveIndex(),
                            FDragPt.X - FTabHeadIntf->GetItemWidth() - Options->ItemSpace(), my);
            return;
        }
    }
    // The dragged tab may stick out by up to half its width past either padding. With head width
    // 500, right padding 10 and half 50, its left edge stops at 440.
    NewLeft = std::min(NewLeft, FTabHeadIntf->GetHeadWidth() - Options->Padding()->Right() - Half);
    NewLeft = std::max(NewLeft, Options->Padding()->Left() - Half);
    FActiveLeft = NewLeft;
    FTabHeadIntf->DoRepaint();
}

void TBaseTabHeadCore::DoItemEndDrag(int Aindex, int mx, int my) {
    Q_UNUSED(Aindex);
    Q_UNUSED(mx);
    Q_UNUSED(my);
    FDragIndex = -1;
    FTabHeadIntf->DoRepaint();
}

void TBaseTabHeadCore::DoDrawBackground(QPainter& ACanvas, const TRect& Arect) {
    const TGradientColor* Back = FTabHeadIntf->GetOptions()->BackColor();
    // With no gradient, clNone leaves the background unpainted.
    if (Back->Style() == gs_NoGradient) {
        if (Back->StartColor() == clNone)
            return;
        ACanvas.fillRect(Arect.ToQRect(), ToQColor(Back->StartColor()));
        return;
    }
    GdipFillGradient(ACanvas, Arect, shape_Rect, Back->StartColor(), Back->EndColor(),
                     Back->Style());
}

// ---------------------------------------------------------------------------
void TTextTabHeadCore::DoDrawTabLine(QPainter& ACanvas, const TRect& Arect) {
    const QColor C = ToQColor(FTabHeadIntf->GetItemOption()->BordColor());
    // One-pixel line; the end point itself is not drawn.
    const int Y = FTabHeadIntf->GetOptions()->ItemAlign() == tabtop ? Arect.Bottom - 1 : Arect.Top;
    if (Arect.Width() > 0)
        ACanvas.fillRect(QRect(Arect.Left, Y, Arect.Width(), 1), C);
}

void TTextTabHeadCore::DoDrawItem(QPainter& ACanvas, const TRect& Arect, int Aindex) {
    TTabItemOptions* ItemOption = FTabHeadIntf->GetItemOption();
    TTabHeadOptions* Options = FTabHeadIntf->GetOptions();
    TColor Fill = ItemOption->Color()->Normal();
    switch (GetItemState(Aindex)) {
    case is_Active:
        Fill = ItemOption->Color()->Active();
        break;
    case is_Over:
        Fill = ItemOption->Color()->Over();
        break;
    default:
        break;
    }
    // The box reaches 10 pixels past the tab on the side where it meets the page.
    TRect Box = Arect;
    if (Options->ItemAlign() == tabtop)
        Box.Bottom = Arect.Bottom + 10;
    else
        Box.Top = Arect.Top - 10;
    // clNone fills nothing: what lies under the tab shows through.
    if (Fill != clNone)
        ACanvas.fillRect(Box.ToQRect(), ToQColor(Fill));
    // The border follows the extended box, so its page-side edge lies 10 pixels past the tab.
    GdipDrawRect(ACanvas, Box, ItemOption->BordColor(), ItemOption->BordWidth());

    const TMargins* Pad = ItemOption->Padding();
    TRect Content(Arect.Left + Pad->Left(), Arect.Top + Pad->Top(), Arect.Right - Pad->Right(),
                  Arect.Bottom - Pad->Bottom());
    TOstrelTabItem* Item = FTabHeadIntf->GetTabs()->Items(Aindex);
    if (TImageList* Images = FTabHeadIntf->GetImages()) {
        // An ImgIndex outside the image list draws no icon and leaves the text space as it is.
        if (Item->ImgIndex() >= 0 && Item->ImgIndex() < Images->Count()) {
            Images->Draw(ACanvas, Content.Left,
                         Content.Top + (Content.Height() - Images->Height()) / 2, Item->ImgIndex(),
                         true);
            // Text starts 4 pixels after the icon.
            Content.Left += Images->Width() + 4;
        }
    }
    if (ItemOption->ShowCloseButton()) {
        TRect Cb;
        FTabHeadIntf->GetCloseButtonRect(Aindex, Cb);
        // The cross is drawn 4 pixels inside the close-button rectangle, in one colour while
        // hovered and another otherwise. The text stops at the cross's left edge.
        Cb = TRect(Cb.Left + 4, Cb.Top + 4, Cb.Right - 4, Cb.Bottom - 4);
        const TColor C = Aindex == GetInCloseIndex() ? TColor(255) : TColor(8421504);
        GdipDrawLine(ACanvas, Cb.Left, Cb.Top, Cb.Right, Cb.Bottom, C, 1);
        GdipDrawLine(ACanvas, Cb.Right, Cb.Top, Cb.Left, Cb.Bottom, C, 1);
        Content.Right = Cb.Left;
    }
    // A further 8 pixels on each side and 1 pixel top and bottom are kept free of text.
    Content = TRect(Content.Left + 8, Content.Top + 1, Content.Right - 8, Content.Bottom - 1);

    const TFont* Font = Options->Font();
    int Points = Font->Size();
    if (TScreenMetrics::MainFormScaled())
        Points = Points * TScreenMetrics::PixelsPerInch() / 100;
    const QFont F = Font->ToQFont(Points);
    int Flags = Qt::AlignVCenter | Qt::TextSingleLine;
    switch (ItemOption->TextAlign()) {
    case taRightJustify:
        Flags |= Qt::AlignRight;
        break;
    case taCenter:
        Flags |= Qt::AlignHCenter;
        break;
    default:
        Flags |= Qt::AlignLeft;
        break;
    }
    ACanvas.save();
    ACanvas.setFont(F);
    ACanvas.setPen(ToQColor(Font->Color()));
    // The text is shortened to fit the content width. Nothing is drawn when the content box has no
    // width or height.
    const QString Shown = ElideText(QFontMetrics(F), Item->Text(), Content.Width(), false);
    if (Content.Width() > 0 && Content.Height() > 0)
        ACanvas.drawText(Content.ToQRect(), Flags, Shown);
    ACanvas.restore();
}

void TTextTabHeadCore::DoDrawAddButton(QPainter& ACanvas, const TRect& Arect) {
    const TRect R(Arect.Left + 4, Arect.Top + 4, Arect.Right - 4, Arect.Bottom - 4);
    const TColor C = FAddState == ms_Over ? TColor(8421504) : TColor(10789024);
    const int cx = R.Left + R.Width() / 2;
    const int cy = R.Top + R.Height() / 2;
    // The horizontal arm is 2h long, the height of the inset box. For a 24×24 button the box is
    // 16×16, h is 8, and both arms are 16 pixels.
    const int h = R.Height() / 2;
    GdipDrawLine(ACanvas, cx - h, cy, cx + h, cy, C, 2);
    GdipDrawLine(ACanvas, cx, R.Top, cx, R.Bottom, C, 2);
}

void TTextTabHeadCore::DoDrawScrollButton(QPainter& ACanvas, const TRect& brect) {
    const TScrollState S = getScrollState();
    const int ih = Scroll_G.Graphic().height();
    // The arrow image is centred vertically at its own height and stretched across the button's
    // width.
    const int Top = brect.Top + (brect.Height() - ih) / 2;
    const TRect R(brect.Left, Top, brect.Right, Top + ih);
    const TRect Left(R.Left, R.Top, R.Left + R.Width() / 2, R.Bottom);
    const TRect Right(R.Left + R.Width() / 2, R.Top, R.Right, R.Bottom);
    switch (S) {
    case sbs_Normal:
        GdipDrawPicture(ACanvas, R, Scroll_G, dps_Stretch);
        break;
    case sbs_Left:
        // The hovered half shows its frame from the black strip and the other half from the grey
        // one. Frames 0 and 1 of 2 are the left and right arrows of each strip.
        GdipDrawPictureIndex(ACanvas, Left, Scroll_B, 0, 2);
        GdipDrawPictureIndex(ACanvas, Right, Scroll_G, 1, 2);
        break;
    case sbs_Right:
        GdipDrawPictureIndex(ACanvas, Left, Scroll_G, 0, 2);
        GdipDrawPictureIndex(ACanvas, Right, Scroll_B, 1, 2);
        break;
    }
}

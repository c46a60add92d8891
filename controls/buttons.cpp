/*
 * Implements a painted push button. TButtonIconOption adds an icon layout and margins to the
 * shared icon option. TCustomColorButton owns the icon, caption and border options, and a change
 * to any of them repaints the button. PaintBuffer draws the background for the current mouse
 * state, either a crystal picture or a fill colour, then the border, then the icon and caption at
 * the places Layout computes from the option margins.
 */
#include "buttons.h"

TButtonIconOption::TButtonIconOption(QObject* Aowner) : TIconOption(Aowner) {
    // A margin change is reported as a change of the whole icon option, so the button's handler
    // repaints.
    FMargin.OnChange = [this](TObject*) { Changed(); };
}

void TButtonIconOption::SetIconLayStyle(TIconLayStyle Value) {
    FIconLay = Value;
    Changed();
}

void TButtonIconOption::SetMargins(const TMargins* Value) {
    FMargin.Assign(Value);
    Changed();
}

// ---------------------------------------------------------------------------
TCustomColorButton::TCustomColorButton(QWidget* AOwner)
    : TOnePictureControlOf<QPushButton>(AOwner), FIcon(this), FCapOption(this), FBorder(this) {
    resize(160, 24);
    Colors()->SetNormal(clBtnFace);
    Colors()->SetActive(15918808);
    Colors()->SetPushed(15981760);
    Colors()->SetDisable(10526880);
    FBorder.SetWidth(1);
    FBorder.SetRoundBorder(false);
    FBorder.Color()->SetNormal(clNone);
    FBorder.Color()->SetActive(15916225);
    FBorder.Color()->SetFocused(16107665);
    FBorder.Color()->SetDisable(clNone);
    FCapOption.SetVisible(true);
    FCapOption.SetAlignment(taLeftJustify);
    FCapOption.Margins()->SetBounds(8, 3, 8, 3);
    FIcon.SetVisible(true);
    FIcon.SetSize(16);
    FIcon.SetIconLayStyle(is_Left);
    FIcon.Margins()->SetBounds(3, 3, 3, 3);
    // One handler serves all three options, so any option change repaints the button.
    const TNotifyEvent Changed = [this](TObject*) { Repaint(); };
    FIcon.OnChange = Changed;
    FCapOption.OnChange = Changed;
    FBorder.OnChange = Changed;
    SetFourState(true);
}

void TCustomColorButton::SetIcon(const TIconOption* Value) {
    if (!Value)
        return;
    FIcon.Assign(Value);
    Repaint();
}

void TCustomColorButton::SetBorder(const TButtonBorderOption* Value) {
    FBorder.Assign(Value);
    Repaint();
}

void TCustomColorButton::SetCaptionOption(const TCaptionOption* Value) {
    FCapOption.Assign(Value);
    Repaint();
}

void TCustomColorButton::SetCrystalButton(bool Value) {
    FCrystal = Value;
    Repaint();
}

void TCustomColorButton::SetTransparent(bool Value) {
    FTransparent = Value;
    Repaint();
}

void TCustomColorButton::Layout(TRect& IconRect, TRect& CaptionRect) const {
    const int W = width(), H = height();
    const TMargins* CM = FCapOption.Margins();
    CaptionRect = TRect(CM->Left(), CM->Top(), W - CM->Right(), H - CM->Bottom());
    IconRect = TRect(0, 0, 0, 0);
    // Without a visible icon that has a graphic, IconRect stays empty and the caption keeps the
    // whole area inside its margins; PaintBuffer checks IconRect's width for this.
    if (!FIcon.Visible() || !FIcon.Icon()->HasGraphic())
        return;
    const int S = FIcon.Size();
    const TMargins* IM = FIcon.Margins();
    switch (FIcon.IconLayStyle()) {
    case is_Left:
        // With H 24, S 16 and icon margins of 3, the icon takes (3,4,19,20) and the caption starts
        // at 3+16+3+8 = 30.
        IconRect = TRect(IM->Left(), (H - S) / 2, IM->Left() + S, (H - S) / 2 + S);
        CaptionRect.Left = IM->Left() + S + IM->Right() + CM->Left();
        break;
    case is_Top:
        IconRect = TRect((W - S) / 2, IM->Top(), (W - S) / 2 + S, IM->Top() + S);
        CaptionRect.Top = IM->Top() + S + IM->Bottom() + CM->Top();
        break;
    // The icon sits in the middle of the button and the caption starts below it, offset by the
    // caption's top margin.
    case is_AbsCenter:
        IconRect = TRect((W - S) / 2, (H - S) / 2, (W - S) / 2 + S, (H - S) / 2 + S);
        CaptionRect.Top = IconRect.Bottom + CM->Top();
        break;
    }
}

void TCustomColorButton::PaintBuffer(QPainter& DC) {
    const int W = width(), H = height();
    const TRect Client(0, 0, W, H);
    const TMouseState State = MouseState();
    // When Transparent, the parent's background goes down first, and the fill or picture is
    // painted over it.
    if (FTransparent)
        CopyParentBackground(DC, this);
    if (FCrystal) {
        if (!FTransparent)
            CopyParentBackground(DC, this);
        // The picture is picked by the mouse state and stretched in nine parts; a disabled button
        // gets no picture, only the parent background.
        static const char* const Images[] = {"RES_BACK_CRYSTALNORMAL", "RES_BACK_CRYSTALACTIVE",
                                             "RES_BACK_CRYSTALDOWN"};
        if (State != ms_Disable)
            GdipDrawResPicture(DC, Client, QString::fromLatin1(Images[State]), dps_9Gong);
    } else {
        const TButton4StateColor* C = Colors();
        // The fill follows the mouse state; clNone leaves the background as it is.
        const TColor Fill = State == ms_Over      ? C->Active()
                            : State == ms_Down    ? C->Pushed()
                            : State == ms_Disable ? C->Disable()
                                                  : C->Normal();
        if (Fill != clNone) {
            // A rounded fill leaves its corners unpainted, so the parent background is copied
            // behind it unless Transparent already did that.
            if (FBorder.RoundBorder()) {
                if (!FTransparent)
                    CopyParentBackground(DC, this);
                GdipFillShape(DC, Client, shape_RoundRect, Fill);
            } else {
                GdipFillShape(DC, Client, shape_Rect, Fill);
            }
        }
        if (FBorder.Width() > 0) {
            const TBord4StateColor* B = FBorder.Color();
            // The border has no pushed colour, so its Focused colour serves the pushed state.
            const TColor Line = State == ms_Over      ? B->Active()
                                : State == ms_Down    ? B->Focused()
                                : State == ms_Disable ? B->Disable()
                                                      : B->Normal();
            if (Line != clNone) {
                if (FBorder.RoundBorder())
                    GdipDrawRoundRect(DC, Client, Line, 1);
                else
                    GdipFrameRect(DC, Client, Line, 1);
            }
        }
    }
    TRect IconRect, CaptionRect;
    Layout(IconRect, CaptionRect);
    if (IconRect.Width() > 0)
        GdipDrawPicture(DC, IconRect, *FIcon.Icon(), dps_Stretch);
    // The caption is drawn only when it is visible and not empty, in the font for the current
    // mouse state, inside the area Layout left after the icon.
    if (FCapOption.Visible() && !text().isEmpty()) {
        const T4StateFonts* F = FCapOption.Fonts();
        const TFont* Font = State == ms_Over      ? F->Active()
                            : State == ms_Down    ? F->Pushed()
                            : State == ms_Disable ? F->Disable()
                                                  : F->Normal();
        GdipDrawText(DC, CaptionRect, text(), FCapOption.Alignment(), *Font);
    }
}

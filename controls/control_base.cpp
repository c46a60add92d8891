/*
 * Implements the option objects the owner-drawn controls hold. Each setter stores its value and
 * most then call Changed, which fires OnChange only when a handler is set. Each Assign copies from
 * a source of its own class or a subclass; anything else goes to AssignError. TCaptionOption
 * forwards change reports from its fonts and margins to its own OnChange through Relay, and mutes
 * that forwarding while Assign runs. Both colour-set border options start from the same default
 * colours.
 */
#include "control_base.h"

// The right and bottom edges move in by one. A 10×10 rectangle at the origin becomes 0,0 to 9,9,
// so a one-pixel pen covers columns and rows 0 to 9, inside the control.
void GdipFrameRect(QPainter& DC, const TRect& Rect, TColor Color, int PenWidth) {
    GdipDrawRect(DC, TRect(Rect.Left, Rect.Top, Rect.Right - 1, Rect.Bottom - 1), Color, PenWidth);
}

void DrawDesignFrame(QPainter& DC, const TRect& Rect) {
    GdipFrameRect(DC, Rect, 4241017, 1);
}

// ---------------------------------------------------------------------------
T4StateColor::T4StateColor(QObject* Control) {
    Q_UNUSED(Control);
}

void T4StateColor::SetNormal(TColor Value) {
    FNormal = Value;
    Changed();
}
void T4StateColor::SetActive(TColor Value) {
    FActive = Value;
    Changed();
}
void T4StateColor::SetPushed(TColor Value) {
    FPushed = Value;
}
void T4StateColor::SetDisable(TColor Value) {
    FDisable = Value;
    Changed();
}

void T4StateColor::Assign(const TPersistent* Source) {
    // dynamic_cast accepts the derived views (edit, border and tab colours) as sources, because
    // they keep their colours in the same four slots.
    if (auto* S = dynamic_cast<const T4StateColor*>(Source)) {
        // The fields are written directly rather than through the setters, so copying notifies
        // nothing.
        FNormal = S->FNormal;
        FActive = S->FActive;
        FPushed = S->FPushed;
        FDisable = S->FDisable;
        return;
    }
    // A null Source also ends here, since dynamic_cast of a null pointer yields null.
    AssignError(Source);
}

void T4StateColor::Changed() {
    // An empty handler means nobody listens, and the call is skipped.
    if (OnChange)
        OnChange(this);
}

// ---------------------------------------------------------------------------
TGradientColor::TGradientColor(QObject* Control) {
    Q_UNUSED(Control);
}

void TGradientColor::SetStartColor(TColor Value) {
    FStart = Value;
    Changed();
}
void TGradientColor::SetEndColor(TColor Value) {
    FEnd = Value;
    Changed();
}
void TGradientColor::SetStyle(TGradientStyle Value) {
    FStyle = Value;
    Changed();
}

void TGradientColor::Assign(const TPersistent* Source) {
    // All three fields are copied without Changed; the owner must repaint itself after an Assign.
    if (auto* S = dynamic_cast<const TGradientColor*>(Source)) {
        FStart = S->FStart;
        FEnd = S->FEnd;
        FStyle = S->FStyle;
        return;
    }
    AssignError(Source);
}

void TGradientColor::Changed() {
    if (OnChange)
        OnChange(this);
}

// ---------------------------------------------------------------------------
TBaseBorderOption::TBaseBorderOption(QObject* Aowner) {
    Q_UNUSED(Aowner);
}

void TBaseBorderOption::SetWidth(int Value) {
    // Writing the same width again fires no OnChange, so it causes no repaint.
    if (Value == FBordwidth)
        return;
    FBordwidth = Value;
    Changed();
}

void TBaseBorderOption::SetBorderLayout(TBordLayout Value) {
    FBordLay = Value;
    Changed();
}

void TBaseBorderOption::Assign(const TPersistent* Source) {
    // Any border option can be the source, the panel border included, because all of them derive
    // from this class.
    if (auto* S = dynamic_cast<const TBaseBorderOption*>(Source)) {
        FBordwidth = S->FBordwidth;
        FRound = S->FRound;
        FBordLay = S->FBordLay;
        return;
    }
    AssignError(Source);
}

void TBaseBorderOption::Changed() {
    if (OnChange)
        OnChange(this);
}

namespace {
// Runs in both colour-set border constructors, so edit and button borders start with the same
// colours. At that point the colour set has no OnChange handler, so the setters notify nothing.
void SetBorderDefaults(T4StateColor& C) {
    C.SetNormal(14277081);
    C.SetActive(9013641);
    C.SetPushed(14120960);
    C.SetDisable(clNone);
}
} // namespace

TEditBorderOption::TEditBorderOption(QObject* Aowner) : TBaseBorderOption(Aowner) {
    SetBorderDefaults(FBordColor);
}

void TEditBorderOption::SetColor(const T4StateColor* Value) {
    // The colour set's Assign fires nothing, so this Changed call is what tells the border's
    // owner. A null Value reaches AssignError through Assign.
    FBordColor.Assign(Value);
    Changed();
}

TButtonBorderOption::TButtonBorderOption(QObject* Aowner) : TBaseBorderOption(Aowner) {
    SetBorderDefaults(FBordColor);
}

void TButtonBorderOption::SetColor(const T4StateColor* Value) {
    FBordColor.Assign(Value);
    Changed();
}

// ---------------------------------------------------------------------------
TIconOption::TIconOption(QObject* Aowner) {
    Q_UNUSED(Aowner);
}

void TIconOption::SetVisible(bool Value) {
    FShowIcon = Value;
    Changed();
}

void TIconOption::SetIcon(const TPicture* Value) {
    FIcon.Assign(Value);
    Changed();
}

void TIconOption::SetSize(int Value) {
    FIconSize = Value;
    Changed();
}

void TIconOption::Assign(const TPersistent* Source) {
    if (auto* S = dynamic_cast<const TIconOption*>(Source)) {
        FShowIcon = S->FShowIcon;
        // The picture is copied through its own Assign, not shared.
        FIcon.Assign(&S->FIcon);
        FIconSize = S->FIconSize;
        return;
    }
    AssignError(Source);
}

void TIconOption::Changed() {
    if (OnChange)
        OnChange(this);
}

// ---------------------------------------------------------------------------
T4StateFonts::T4StateFonts(QObject* Control) {
    Q_UNUSED(Control);
}

void T4StateFonts::SetNormal(const TFont* Value) {
    FNormal.Assign(Value);
    // The event fires directly here; the class has no Changed helper.
    if (OnChange)
        OnChange(this);
}
void T4StateFonts::SetDisable(const TFont* Value) {
    FDisable.Assign(Value);
}
void T4StateFonts::SetActive(const TFont* Value) {
    FActive.Assign(Value);
}
void T4StateFonts::SetPushed(const TFont* Value) {
    FPushed.Assign(Value);
}

void T4StateFonts::Assign(const TPersistent* Source) {
    if (auto* S = dynamic_cast<const T4StateFonts*>(Source)) {
        FNormal.Assign(&S->FNormal);
        FActive.Assign(&S->FActive);
        FPushed.Assign(&S->FPushed);
        FDisable.Assign(&S->FDisable);
        return;
    }
    AssignError(Source);
}

// ---------------------------------------------------------------------------
TCaptionOption::TCaptionOption(QObject* Control) : FFonts(Control) {
    // Both relays capture this, so they stay bound to this object.
    FFonts.OnChange = [this](TObject* Sender) { Relay(Sender); };
    FMargin.OnChange = [this](TObject* Sender) { Relay(Sender); };
}

void TCaptionOption::SetAlignment(TAlignment Value) {
    FAlign = Value;
    Changed();
}

void TCaptionOption::SetFonts(const T4StateFonts* Value) {
    FFonts.Assign(Value);
    Changed();
}

void TCaptionOption::SetVisible(bool Value) {
    FVisible = Value;
    Changed();
}

// The margins report their own change, which the relay passes on.
void TCaptionOption::SetMargins(const TMargins* Value) {
    // No Changed here: a change reported by the margins arrives through Relay. When the margins
    // report nothing, nothing is fired.
    FMargin.Assign(Value);
}

void TCaptionOption::Assign(const TPersistent* Source) {
    if (auto* S = dynamic_cast<const TCaptionOption*>(Source)) {
        // The flag mutes Relay for whatever the fonts or margins report while being copied, so a
        // whole Assign does not reach OnChange piecemeal.
        FAssigning = true;
        FAlign = S->FAlign;
        FFonts.Assign(&S->FFonts);
        FVisible = S->FVisible;
        FMargin.Assign(&S->FMargin);
        FAssigning = false;
        return;
    }
    AssignError(Source);
}

void TCaptionOption::Relay(TObject* Sender) {
    Q_UNUSED(Sender);
    // Only a change made outside Assign is passed on.
    if (!FAssigning)
        Changed();
}

void TCaptionOption::Changed() {
    if (OnChange)
        OnChange(this);
}

void TTextOffset::Assign(const TPersistent* Source) {
    if (auto* S = dynamic_cast<const TTextOffset*>(Source)) {
        FX = S->FX;
        FY = S->FY;
        return;
    }
    AssignError(Source);
}

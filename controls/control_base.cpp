#include "control_base.h"

#include <QCursor>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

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
    if (auto* S = dynamic_cast<const T4StateColor*>(Source)) {
        FNormal = S->FNormal;
        FActive = S->FActive;
        FPushed = S->FPushed;
        FDisable = S->FDisable;
        return;
    }
    AssignError(Source);
}

void T4StateColor::Changed() {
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
    FMargin.Assign(Value);
}

void TCaptionOption::Assign(const TPersistent* Source) {
    if (auto* S = dynamic_cast<const TCaptionOption*>(Source)) {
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

// ---------------------------------------------------------------------------
T4StateBaseControl::T4StateBaseControl(QWidget* AOwner) : QWidget(AOwner) {
    // The control paints every pixel from its off-screen image.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void T4StateBaseControl::SetMouseState(TMouseState Value) {
    FMousestate = Value;
    if (F4State)
        Repaint();
}

void T4StateBaseControl::SetCaption(const QString& Value) {
    if (Value == FCaption)
        return;
    FCaption = Value;
    Repaint();
}

void T4StateBaseControl::Repaint() {
    repaint();
}

QImage T4StateBaseControl::RenderImage() {
    QImage Buffer(size(), QImage::Format_ARGB32_Premultiplied);
    Buffer.fill(Qt::transparent);
    QPainter P(&Buffer);
    PaintBuffer(P);
    return Buffer;
}

void T4StateBaseControl::PaintBuffer(QPainter& DC) {
    Q_UNUSED(DC);
}

void T4StateBaseControl::paintEvent(QPaintEvent* Event) {
    Q_UNUSED(Event);
    const QImage Buffer = RenderImage();
    QPainter P(this);
    P.drawImage(0, 0, Buffer);
}

void T4StateBaseControl::enterEvent(QEnterEvent* Event) {
    QWidget::enterEvent(Event);
    if (isEnabled())
        SetMouseState(ms_Over);
}

void T4StateBaseControl::leaveEvent(QEvent* Event) {
    QWidget::leaveEvent(Event);
    if (isEnabled())
        SetMouseState(ms_Normal);
}

void T4StateBaseControl::mousePressEvent(QMouseEvent* Event) {
    QWidget::mousePressEvent(Event);
    if (Event->button() != Qt::LeftButton)
        return;
    const QPoint Pt = Event->position().toPoint();
    if (OnMouseDown)
        OnMouseDown(this, Pt.x(), Pt.y());
    // The handler may have disabled the control: test after it.
    if (isEnabled())
        SetMouseState(ms_Down);
}

void T4StateBaseControl::mouseReleaseEvent(QMouseEvent* Event) {
    QWidget::mouseReleaseEvent(Event);
    if (Event->button() != Qt::LeftButton)
        return;
    const QPoint Pt = Event->position().toPoint();
    if (OnMouseUp)
        OnMouseUp(this, Pt.x(), Pt.y());
    if (rect().contains(Pt) && OnClick)
        OnClick(this);
    if (isEnabled())
        SetMouseState(rect().contains(Pt) ? ms_Over : ms_Normal);
}

void T4StateBaseControl::changeEvent(QEvent* Event) {
    QWidget::changeEvent(Event);
    if (Event->type() == QEvent::EnabledChange)
        SetMouseState(isEnabled() ? ms_Normal : ms_Disable);
}

// ---------------------------------------------------------------------------
TCustomOnePictureControl::TCustomOnePictureControl(QWidget* AOwner)
    : T4StateBaseControl(AOwner), FStateColor(this) {
    FPicture.OnChange = [this](TObject* Sender) { StateChanged(Sender); };
    FStateColor.OnChange = [this](TObject* Sender) { StateChanged(Sender); };
}

void TCustomOnePictureControl::StateChanged(TObject* Sender) {
    Q_UNUSED(Sender);
    if (FourState())
        Repaint();
}

void TCustomOnePictureControl::SetPicture(const TPicture* Value) {
    if (!Value)
        return;
    FPicture.Assign(Value);
    Repaint();
}

void TCustomOnePictureControl::SetColors(const T4StateColor* Value) {
    FStateColor.Assign(Value);
    if (FourState())
        Repaint();
}

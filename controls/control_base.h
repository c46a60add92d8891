// What the owner-drawn controls share: the mouse state that selects what a
// control paints, colour sets with one colour per state and their views, the
// gradient description, border / icon / caption / text-offset options that
// report their changes, and the state control base that paints off-screen.
#pragma once

#include "drawing.h"
#include "graphics.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>
#include <type_traits>

enum TMouseState { ms_Normal = 0, ms_Over = 1, ms_Down = 2, ms_Disable = 3 };

// The sides of a panel that get a border line (a set: bit per side).
enum TBordLayoutSide : quint8 { bl_left = 1, bl_top = 2, bl_right = 4, bl_bottom = 8 };
using TBordLayout = quint8;
constexpr TBordLayout bl_All = bl_left | bl_top | bl_right | bl_bottom;

// A one-pixel-inside outline: the rectangle one pixel narrower and lower,
// then GdipDrawRect, so a pen of 1 lies on the outermost pixels.
void GdipFrameRect(QPainter& DC, const TRect& Rect, TColor Color, int PenWidth);

// The design-time frame: GdipFrameRect in RGB 121, 182, 64.
void DrawDesignFrame(QPainter& DC, const TRect& Rect);

// ---------------------------------------------------------------------------
// Four colours, one per state. Normal, Active and Disable report changes;
// Pushed only stores.
class T4StateColor : public TPersistent {
  public:
    explicit T4StateColor(QObject* Control = nullptr);
    TColor Normal() const { return FNormal; }
    TColor Active() const { return FActive; }
    TColor Pushed() const { return FPushed; }
    TColor Disable() const { return FDisable; }
    void SetNormal(TColor Value);
    void SetActive(TColor Value);
    void SetPushed(TColor Value);
    void SetDisable(TColor Value);
    // From any colour set (every view shares the four slots); no OnChange.
    void Assign(const TPersistent* Source) override;
    QString ClassName() const override { return QStringLiteral("T4StateColor"); }

    TNotifyEvent OnChange;

  protected:
    void Changed();
    TColor FPushed = 15196361;
    TColor FDisable = clNone;
    TColor FNormal = 16250613;
    TColor FActive = 16774117;
};

class TButton4StateColor : public T4StateColor {
  public:
    using T4StateColor::T4StateColor;
    QString ClassName() const override { return QStringLiteral("TButton4StateColor"); }
};

// Pushed is published as Focused.
class TEdit4StateColor : public T4StateColor {
  public:
    using T4StateColor::T4StateColor;
    TColor Focused() const { return FPushed; }
    void SetFocused(TColor Value) { SetPushed(Value); }
    QString ClassName() const override { return QStringLiteral("TEdit4StateColor"); }
};

class TBord4StateColor : public TEdit4StateColor {
  public:
    using TEdit4StateColor::TEdit4StateColor;
    QString ClassName() const override { return QStringLiteral("TBord4StateColor"); }
};

// Disable is published as Over.
class TTabItemColor : public T4StateColor {
  public:
    using T4StateColor::T4StateColor;
    TColor Over() const { return FDisable; }
    void SetOver(TColor Value) { SetDisable(Value); }
    QString ClassName() const override { return QStringLiteral("TTabItemColor"); }
};

// ---------------------------------------------------------------------------
class TGradientColor : public TPersistent {
  public:
    explicit TGradientColor(QObject* Control = nullptr);
    TColor StartColor() const { return FStart; }
    TColor EndColor() const { return FEnd; }
    TGradientStyle Style() const { return FStyle; }
    void SetStartColor(TColor Value);
    void SetEndColor(TColor Value);
    void SetStyle(TGradientStyle Value);
    void Assign(const TPersistent* Source) override;
    QString ClassName() const override { return QStringLiteral("TGradientColor"); }

    TNotifyEvent OnChange;

  private:
    void Changed();
    TColor FEnd = 6710886;
    TColor FStart = 0xFFFFFF;
    TGradientStyle FStyle = gs_Horizontal;
};

// ---------------------------------------------------------------------------
class TBaseBorderOption : public TPersistent {
  public:
    explicit TBaseBorderOption(QObject* Aowner = nullptr);
    int Width() const { return FBordwidth; }
    void SetWidth(int Value); // no OnChange when unchanged
    bool RoundBorder() const { return FRound; }
    void SetRoundBorder(bool Value) { FRound = Value; } // plain field
    TBordLayout BorderLayout() const { return FBordLay; }
    void SetBorderLayout(TBordLayout Value); // OnChange always
    // Width, RoundBorder and BorderLayout; the colour is not copied.
    void Assign(const TPersistent* Source) override;
    QString ClassName() const override { return QStringLiteral("TBaseBorderOption"); }

    TNotifyEvent OnChange;

  protected:
    void Changed();
    int FBordwidth = 1;
    bool FRound = true;
    TBordLayout FBordLay = bl_All;
};

// The border colour sets have no change handler of their own: a write into
// one of their slots repaints nothing by itself.
class TEditBorderOption : public TBaseBorderOption {
  public:
    explicit TEditBorderOption(QObject* Aowner = nullptr);
    TEdit4StateColor* Color() { return &FBordColor; }
    const TEdit4StateColor* Color() const { return &FBordColor; }
    void SetColor(const T4StateColor* Value);
    QString ClassName() const override { return QStringLiteral("TEditBorderOption"); }

  private:
    TEdit4StateColor FBordColor;
};

class TButtonBorderOption : public TBaseBorderOption {
  public:
    explicit TButtonBorderOption(QObject* Aowner = nullptr);
    TBord4StateColor* Color() { return &FBordColor; }
    const TBord4StateColor* Color() const { return &FBordColor; }
    void SetColor(const T4StateColor* Value);
    QString ClassName() const override { return QStringLiteral("TButtonBorderOption"); }

  private:
    TBord4StateColor FBordColor;
};

class TPanelBorderOption : public TBaseBorderOption {
  public:
    using TBaseBorderOption::TBaseBorderOption;
    TColor Color() const { return FBordColor; }
    void SetColor(TColor Value) { FBordColor = Value; }
    QString ClassName() const override { return QStringLiteral("TPanelBorderOption"); }

  private:
    TColor FBordColor = 0;
};

// ---------------------------------------------------------------------------
class TIconOption : public TPersistent {
  public:
    explicit TIconOption(QObject* Aowner = nullptr);
    bool Visible() const { return FShowIcon; }
    void SetVisible(bool Value);
    TPicture* Icon() { return &FIcon; }
    const TPicture* Icon() const { return &FIcon; }
    void SetIcon(const TPicture* Value);
    int Size() const { return FIconSize; }
    void SetSize(int Value);
    // Visible, the icon picture and Size.
    void Assign(const TPersistent* Source) override;
    QString ClassName() const override { return QStringLiteral("TIconOption"); }

    TNotifyEvent OnChange;

  protected:
    void Changed();
    bool FShowIcon = true;
    TPicture FIcon;
    int FIconSize = 16;
};

// ---------------------------------------------------------------------------
// Four fonts; only a write of Normal reports a change.
class T4StateFonts : public TPersistent {
  public:
    explicit T4StateFonts(QObject* Control = nullptr);
    TFont* Normal() { return &FNormal; }
    TFont* Disable() { return &FDisable; }
    TFont* Active() { return &FActive; }
    TFont* Pushed() { return &FPushed; }
    const TFont* Normal() const { return &FNormal; }
    const TFont* Disable() const { return &FDisable; }
    const TFont* Active() const { return &FActive; }
    const TFont* Pushed() const { return &FPushed; }
    void SetNormal(const TFont* Value);
    void SetDisable(const TFont* Value);
    void SetActive(const TFont* Value);
    void SetPushed(const TFont* Value);
    void Assign(const TPersistent* Source) override;
    QString ClassName() const override { return QStringLiteral("T4StateFonts"); }

    TNotifyEvent OnChange;

  private:
    TFont FPushed, FDisable, FNormal, FActive;
};

class TCaptionOption : public TPersistent {
  public:
    explicit TCaptionOption(QObject* Control = nullptr);
    TAlignment Alignment() const { return FAlign; }
    void SetAlignment(TAlignment Value);
    T4StateFonts* Fonts() { return &FFonts; }
    const T4StateFonts* Fonts() const { return &FFonts; }
    void SetFonts(const T4StateFonts* Value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    TMargins* Margins() { return &FMargin; }
    const TMargins* Margins() const { return &FMargin; }
    void SetMargins(const TMargins* Value);
    // Alignment, the four fonts, Visible and the margins; no OnChange.
    void Assign(const TPersistent* Source) override;
    QString ClassName() const override { return QStringLiteral("TCaptionOption"); }

    TNotifyEvent OnChange;

  private:
    void Relay(TObject* Sender);
    void Changed();
    T4StateFonts FFonts;
    TAlignment FAlign = taLeftJustify;
    bool FVisible = false;
    TMargins FMargin{8, 3, 8, 3};
    bool FAssigning = false;
};

class TTextOffset : public TPersistent {
  public:
    TTextOffset() = default;
    int X() const { return FX; }
    int Y() const { return FY; }
    void SetX(int Value) { FX = Value; }
    void SetY(int Value) { FY = Value; }
    void Assign(const TPersistent* Source) override;
    QString ClassName() const override { return QStringLiteral("TTextOffset"); }

  private:
    int FX = 0;
    int FY = 0;
};

// ---------------------------------------------------------------------------
// A windowed control with the mouse-state machine: the state selects what the
// control paints. Paints into an off-screen image (PaintBuffer) and copies it
// to the screen in one go; erasing the background is left out. TBase is the
// Qt widget the control is built on (QWidget; QPushButton for the buttons,
// so that they click, take focus and report clicked() like any button).
template <class TBase> class T4StateControlOf : public TBase, public TObject {
  public:
    explicit T4StateControlOf(QWidget* AOwner = nullptr) : TBase(AOwner) {
        // The control paints every pixel from its off-screen image.
        this->setAttribute(Qt::WA_OpaquePaintEvent);
    }

    TMouseState MouseState() const { return FMousestate; }
    // Stores, then repaints at once when FourState.
    void SetMouseState(TMouseState Value) {
        FMousestate = Value;
        if (F4State)
            Repaint();
    }
    bool FourState() const { return F4State; }
    void SetFourState(bool Value) { F4State = Value; }

    // The caption text; on a button it is the button's own text, the one it
    // draws.
    QString Caption() const {
        if constexpr (KIsButton)
            return this->text();
        else
            return FCaption;
    }
    // Repaints when the text changes.
    void SetCaption(const QString& Value) {
        if (Value == Caption())
            return;
        if constexpr (KIsButton)
            this->setText(Value);
        else
            FCaption = Value;
        Repaint();
    }

    // Asks for an immediate repaint (tests count them by overriding).
    virtual void Repaint() { this->repaint(); }

    // The control painted into an image of its size (what the screen gets).
    QImage RenderImage() {
        QImage Buffer(this->size(), QImage::Format_ARGB32_Premultiplied);
        Buffer.fill(Qt::transparent);
        QPainter P(&Buffer);
        PaintBuffer(P);
        return Buffer;
    }

    // Mouse events (fired before the state changes); Click on a release
    // inside the control.
    std::function<void(TObject* Sender, int X, int Y)> OnMouseDown;
    std::function<void(TObject* Sender, int X, int Y)> OnMouseUp;
    TNotifyEvent OnClick;

  protected:
    // Paints the control into the off-screen image.
    virtual void PaintBuffer(QPainter& DC) { Q_UNUSED(DC); }

    void paintEvent(QPaintEvent* Event) override {
        Q_UNUSED(Event);
        const QImage Buffer = RenderImage();
        QPainter P(this);
        P.drawImage(0, 0, Buffer);
    }
    void enterEvent(QEnterEvent* Event) override {
        TBase::enterEvent(Event);
        if (this->isEnabled())
            SetMouseState(ms_Over);
    }
    void leaveEvent(QEvent* Event) override {
        TBase::leaveEvent(Event);
        if (this->isEnabled())
            SetMouseState(ms_Normal);
    }
    void mousePressEvent(QMouseEvent* Event) override {
        TBase::mousePressEvent(Event);
        if (Event->button() != Qt::LeftButton)
            return;
        const QPoint Pt = Event->position().toPoint();
        if (OnMouseDown)
            OnMouseDown(this, Pt.x(), Pt.y());
        // The handler may have disabled the control: test after it.
        if (this->isEnabled())
            SetMouseState(ms_Down);
    }
    void mouseReleaseEvent(QMouseEvent* Event) override {
        // The button's own click handler may close the window and delete
        // the control: find out afterwards whether it still lives.
        QPointer<QWidget> Self(this);
        TBase::mouseReleaseEvent(Event);
        if (!Self || Event->button() != Qt::LeftButton)
            return;
        const QPoint Pt = Event->position().toPoint();
        if (OnMouseUp)
            OnMouseUp(this, Pt.x(), Pt.y());
        if (this->rect().contains(Pt) && OnClick)
            OnClick(this);
        if (Self && this->isEnabled())
            SetMouseState(this->rect().contains(Pt) ? ms_Over : ms_Normal);
    }
    void changeEvent(QEvent* Event) override {
        TBase::changeEvent(Event);
        if (Event->type() == QEvent::EnabledChange)
            SetMouseState(this->isEnabled() ? ms_Normal : ms_Disable);
    }

  private:
    static constexpr bool KIsButton = std::is_base_of_v<QAbstractButton, TBase>;
    TMouseState FMousestate = ms_Normal;
    bool F4State = true;
    QString FCaption; // controls that are no buttons
};

// A state control with a picture and state colours.
template <class TBase> class TOnePictureControlOf : public T4StateControlOf<TBase> {
  public:
    explicit TOnePictureControlOf(QWidget* AOwner = nullptr)
        : T4StateControlOf<TBase>(AOwner), FStateColor(this) {
        FPicture.OnChange = [this](TObject* Sender) { StateChanged(Sender); };
        FStateColor.OnChange = [this](TObject* Sender) { StateChanged(Sender); };
    }

    TPicture* Picture() { return &FPicture; }
    const TPicture* Picture() const { return &FPicture; }
    // A null value is ignored; otherwise copies and repaints whatever
    // FourState is.
    void SetPicture(const TPicture* Value) {
        if (!Value)
            return;
        FPicture.Assign(Value);
        this->Repaint();
    }
    TButton4StateColor* Colors() { return &FStateColor; }
    const TButton4StateColor* Colors() const { return &FStateColor; }
    // Copies, then repaints when FourState.
    void SetColors(const T4StateColor* Value) {
        FStateColor.Assign(Value);
        if (this->FourState())
            this->Repaint();
    }
    TDrawPictureStyle DrawPictureStyle() const { return FDrawStyle; }
    void SetDrawPictureStyle(TDrawPictureStyle Value) { FDrawStyle = Value; }

  private:
    void StateChanged(TObject* Sender) {
        Q_UNUSED(Sender);
        if (this->FourState())
            this->Repaint();
    }
    TPicture FPicture;
    TButton4StateColor FStateColor;
    TDrawPictureStyle FDrawStyle = dps_Stretch;
};

using T4StateBaseControl = T4StateControlOf<QWidget>;
using TCustomOnePictureControl = TOnePictureControlOf<QWidget>;

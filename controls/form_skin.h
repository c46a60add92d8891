// The form skin: gives a frameless top-level window an owner-drawn caption
// (background, title tab strip, icon and text, minimise / maximise / close
// buttons) and a flat coloured border. It filters the window's events: the
// strips outside the client area act as the window system's non-client
// area would (hit-test zones, caption moves the window, edges size it,
// buttons send the window commands), and it paints them.
//
// One coordinate system throughout: window coordinates, from the top-left
// corner of the window (a frameless window's widget coordinates).
#pragma once

#include "control_base.h"
#include "tab_strip_interface.h"

#include <QObject>
#include <QPoint>
#include <QWidget>

enum TsysBtnState {
    sbs_none,
    sbs_Minover,
    sbs_MinDown,
    sbs_MaxOver,
    sbs_MaxDown,
    sbs_CloseOver,
    sbs_CloseDown,
    sbs_helpOver,
    sbs_HelpDown
};
enum TMousePlace { sbp_none, sbp_MinBtn, sbp_MaxBtn, sbp_CloseBtn, sbp_help };

// Hit-test codes of the window's zones.
enum : int {
    HTNOWHERE = 0,
    HTCLIENT = 1,
    HTCAPTION = 2,
    HTSYSMENU = 3,
    HTMINBUTTON = 8,
    HTMAXBUTTON = 9,
    HTLEFT = 10,
    HTRIGHT = 11,
    HTTOP = 12,
    HTTOPLEFT = 13,
    HTTOPRIGHT = 14,
    HTBOTTOM = 15,
    HTBOTTOMLEFT = 16,
    HTBOTTOMRIGHT = 17,
    HTOBJECT = 19,
    HTCLOSE = 20,
};

// The system buttons a window offers (a set).
enum TBorderIcon : quint8 { biSystemMenu = 1, biMinimize = 2, biMaximize = 4 };

// Replaces the built-in caption painting: (skin, painter in window
// coordinates, caption rectangle).
using TCustomDrawEvent = std::function<void(TObject* Sender, QPainter& Adc, const TRect& Arect)>;

namespace AdvForms {

// The caption's settings.
class TTitleOption : public TPersistent {
  public:
    TTitleOption();
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value) { FVisible = Value; }
    int NormalHeight() const { return FNormalHeight; }
    void SetNormalHeight(int Value) { FNormalHeight = Value; }
    int MaximizedHeight() const { return FMaximizedHeight; }
    void SetMaximizedHeight(int Value) { FMaximizedHeight = Value; }
    TGradientColor* Color() { return &FColor; }
    void SetColor(const TGradientColor* Value);
    TPicture* Background() { return &FBackground; }
    void SetBackground(const TPicture* Value);
    TPicture* CloseButton() { return &FCloseButton; }
    void SetCloseButton(const TPicture* Value);
    TPicture* MaxButton() { return &FMaxButton; }
    void SetMaxButton(const TPicture* Value);
    TPicture* MinButton() { return &FMinButton; }
    void SetMinButton(const TPicture* Value);
    TPicture* HelpButton() { return &FHelpButton; }
    void SetHelpButton(const TPicture* Value) { FHelpButton.Assign(Value); }
    QPoint SysButtonTopRight() const { return FSysButtonTopRight; }
    void SetSysButtonTopRight(QPoint Value) { FSysButtonTopRight = Value; }

    void Assign(const TPersistent* Source) override;
    QString ClassName() const override { return QStringLiteral("TTitleOption"); }

    TNotifyEvent OnChange;

  private:
    void Changed();
    bool FVisible = true;
    int FNormalHeight;
    int FMaximizedHeight;
    TGradientColor FColor;
    TPicture FBackground, FCloseButton, FMaxButton, FMinButton, FHelpButton;
    QPoint FSysButtonTopRight{0, 0};
};

// The caption text's settings (not the control set's caption option).
class TCaptionOption : public TPersistent {
  public:
    TCaptionOption() = default;
    TFont* Font() { return &FFont; }
    const TFont* Font() const { return &FFont; }
    void SetFont(const TFont* Value) { FFont.Assign(Value); }
    TAlignment TextAlignment() const { return FAlign; }
    void SetTextAlignment(TAlignment Value) { FAlign = Value; }
    TMargins* Padding() { return &FPadding; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value) { FVisible = Value; }

    void Assign(const TPersistent* Source) override;
    QString ClassName() const override { return QStringLiteral("TCaptionOption"); }

    TNotifyEvent OnChange;

  private:
    TFont FFont;
    TAlignment FAlign = taLeftJustify;
    TMargins FPadding;
    bool FVisible = true;
};

// The border's settings.
class TBorderOption : public TPersistent {
  public:
    int Width() const { return FWidth; }
    void SetWidth(int Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    bool TopBorder() const { return FTopBorder; }
    void SetTopBorder(bool Value);

    void Assign(const TPersistent* Source) override;
    QString ClassName() const override { return QStringLiteral("TBorderOption"); }

    TNotifyEvent OnChange;

  private:
    void Changed();
    int FWidth = 2;
    TColor FColor = 6710886;
    bool FTopBorder = true;
};

} // namespace AdvForms

class TOstrelCustomFormEx : public QObject, public TObject {
  public:
    // AOwner is the window to skin (a top-level widget).
    explicit TOstrelCustomFormEx(QWidget* AOwner);
    ~TOstrelCustomFormEx() override;

    QWidget* OnwerForm() const { return FForm; }
    void SetOnwerForm(QWidget* Value) { FForm = Value; }
    bool Active() const { return FActive; }
    // Installs (True) or removes the skin; installing twice does nothing.
    void SetActive(bool Value);
    bool RoundForm() const { return FRoundForm; }
    void SetRoundForm(bool Value) { FRoundForm = Value; }
    AdvForms::TTitleOption* Title() { return &FTitle; }
    AdvForms::TCaptionOption* Caption() { return &FCaption; }
    AdvForms::TBorderOption* Border() { return &FBorder; }
    TIconOption* Icon() { return &FIcon; }
    void SetTitle(const AdvForms::TTitleOption* Value) { FTitle.Assign(Value); }
    void SetCaption(const AdvForms::TCaptionOption* Value) { FCaption.Assign(Value); }
    void SetBorder(const AdvForms::TBorderOption* Value) { FBorder.Assign(Value); }
    void SetIcon(const TIconOption* Value) { FIcon.Assign(Value); }
    bool EnableDWM() const { return false; }
    void SetEnableDWM(bool Value) { Q_UNUSED(Value); }
    IOstrelTitleTabEvent* TitleTabs() const { return FTitleTabs; }
    // Registers the skin's size and repaint handlers on the strip; the strip
    // then paints in the caption and gets the caption's mouse input. The
    // skin watches the strip's component: when it goes, TitleTabs becomes
    // empty. The handlers do nothing once the skin has gone.
    void SetTitleTabs(IOstrelTitleTabEvent* Value);
    TCustomDrawEvent OnCustomDrawTitle;
    // The window's system buttons (default all).
    quint8 BorderIcons() const { return FBorderIcons; }
    void SetBorderIcons(quint8 Value) { FBorderIcons = Value; }

    // Frame size of a maximised window (the window system's sizing frame).
    int Framesize() const { return FFramesize; }

    // Geometry, window coordinates.
    bool Maximized() const;
    int CaptionHeight() const;
    TRect TitleRect() const;
    TRect ClientAreaRect() const;
    void CalcSysButtons() const;
    TRect SysButtonRect(TMousePlace Button) const;
    TRect TabArea() const;
    int SysBtnLeft() const { return FSysBtnLeft; }
    int SysBtnTop() const { return FSysBtnTop; }
    // The non-client margins that the client area leaves (left, top, right,
    // bottom); the window's contents margins while the skin is installed.
    QMargins NonClientMargins() const;

    // Hit testing of a window point.
    bool PtInTabArea(QPoint Pt) const;
    TMousePlace SysButtonAt(QPoint Pt) const;
    int HitTest(QPoint Pt) const;

    // Non-client input at a window point; true when handled (the event goes
    // no further).
    bool NcMouseMove(QPoint Pt);
    bool NcLButtonDown(QPoint Pt, QPoint GlobalPt);
    bool NcLButtonUp(QPoint Pt);
    bool NcLButtonDblClick(QPoint Pt);
    void NcMouseLeave();

    TsysBtnState SysBtnState() const { return FSysbtnState; }
    TMousePlace SysBtnPlace() const { return FSysbtnPlace; }
    bool MouseInTab() const { return FMouseInTab; }

    // Paints the caption and border over what P holds (window coordinates).
    void PaintNonClient(QPainter& P);
    // Repaints the non-client area at once.
    void RepaintNonClient();
    // Counts the non-client repaints (tests).
    int NonClientPaints() const { return FNcPaints; }

  protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

  private:
    // What shows as caption: the title rectangle; for a maximised window
    // the whole width from the window's top down to the client area.
    TRect CaptionBand() const;
    void PaintTitle(QPainter& DC, const TRect& T, const TRect& Band);
    void PaintCaption(QPainter& DC, const TRect& T);
    void PaintStrip(QPainter& DC, const TRect& A);
    void PaintSysButtons(QPainter& DC);
    void ApplyMargins();
    int Scale(int V) const;
    bool IsScaled() const;
    // A press on the caption or an edge: the window system moves or sizes
    // the window once the mouse moves; without its support the skin does.
    void BeginDrag(int Code, QPoint GlobalPt);
    bool DragTo(QPoint GlobalPt);
    void SysCommand(TMousePlace Button);
    QPoint TabPoint(QPoint Pt) const;

    QWidget* FForm = nullptr;
    Qt::WindowFlags FOldStyle;
    QMargins FOldMargins;
    bool FInstalled = false;
    TMousePlace FSysbtnPlace = sbp_none;
    TsysBtnState FSysbtnState = sbs_none;
    bool FRoundForm = true;
    quint8 FBorderIcons = biSystemMenu | biMinimize | biMaximize;
    // Button sizes and places, worked out again before each use.
    mutable int closebwidth = 0, maxbwidth = 0, minbwidth = 0;
    mutable int closebheight = 0, minbHeight = 0, maxbHeight = 0;
    mutable int FSysBtnLeft = 0, FSysBtnTop = 0;
    int FFramesize = 4;
    bool FActive = false;
    AdvForms::TTitleOption FTitle;
    TIconOption FIcon;
    AdvForms::TCaptionOption FCaption;
    AdvForms::TBorderOption FBorder;
    IOstrelTitleTabEvent* FTitleTabs = nullptr;
    // The component behind FTitleTabs, watched for its end.
    TComponent* FTacCom = nullptr;
    int FTacWatch = 0;
    bool FMouseInTab = false;
    int FNcPaints = 0;
    // The press that moves or sizes the window by hand (no window system
    // support): its hit-test code, where it began and the geometry then.
    int FDragCode = HTNOWHERE;
    bool FDragByHand = false;
    QPoint FDragStart;
    QRect FDragGeometry;
    bool FNcHover = false;
    class TChildEnterWatch;
    TChildEnterWatch* FChildEnterWatch;
};

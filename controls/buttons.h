// The owner-drawn push button: a fill and a one-pixel border per mouse state
// (optionally rounded), an optional icon left of, above or in the middle of
// the caption, the caption in a font per state; or a glass look drawn from
// one image per state over the parent's background. It is a QPushButton
// underneath: it clicks, takes focus and reports clicked() as any button.
#pragma once

#include "control_base.h"

#include <QPushButton>

enum TIconLayStyle { is_Left = 0, is_Top = 1, is_AbsCenter = 2 };

// The icon option of a button: also where the icon lies and its margins.
class TButtonIconOption : public TIconOption {
  public:
    explicit TButtonIconOption(QObject* Aowner = nullptr);
    TIconLayStyle IconLayStyle() const { return FIconLay; }
    void SetIconLayStyle(TIconLayStyle Value);
    TMargins* Margins() { return &FMargin; }
    const TMargins* Margins() const { return &FMargin; }
    void SetMargins(const TMargins* Value);
    QString ClassName() const override { return QStringLiteral("TButtonIconOption"); }

  private:
    TIconLayStyle FIconLay = is_Left;
    TMargins FMargin;
};

class TCustomColorButton : public TOnePictureControlOf<QPushButton> {
  public:
    explicit TCustomColorButton(QWidget* AOwner = nullptr);

    TButtonIconOption* Icon() { return &FIcon; }
    // A null value is ignored.
    void SetIcon(const TIconOption* Value);
    TButtonBorderOption* Border() { return &FBorder; }
    void SetBorder(const TButtonBorderOption* Value);
    TCaptionOption* CaptionOption() { return &FCapOption; }
    void SetCaptionOption(const TCaptionOption* Value);
    bool CrystalButton() const { return FCrystal; }
    void SetCrystalButton(bool Value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);

    // The icon and caption rectangles of the current size and options.
    void Layout(TRect& IconRect, TRect& CaptionRect) const;

  protected:
    void PaintBuffer(QPainter& DC) override;

  private:
    TButtonIconOption FIcon;
    TCaptionOption FCapOption;
    TButtonBorderOption FBorder;
    bool FCrystal = false;
    bool FTransparent = false;
};

class TOstrelAdvIconButton : public TCustomColorButton {
  public:
    using TCustomColorButton::TCustomColorButton;
};

// A progress bar drawn from two images: the background across the whole
// control and the bar over the completed part, with the percentage written
// in a box that ends at the bar's right end: 30 pixels wide, or as wide as
// the text where that is wider.
#pragma once

#include "control_base.h"

#include <QWidget>

class TCustomImgProgressbar : public QWidget, public TObject {
  public:
    explicit TCustomImgProgressbar(QWidget* AOwner = nullptr);

    int Position() const { return FPosition; }
    // Unchanged: nothing. Otherwise stores, repaints at once, then reports
    // through OnProgressChange. Not limited to 0..100.
    void SetPosition(int Value);
    TPicture* BackImg() { return &FBackImg; }
    TPicture* BarImg() { return &FBarImg; }
    void SetBackImg(const TPicture* Value);
    void SetBarImg(const TPicture* Value);
    TTextOffset* TextOffset() { return &FTextOffset; }
    // Copies X and Y; no repaint.
    void SetTextOffset(const TTextOffset* Value) { FTextOffset.Assign(Value); }
    TFont* Font() { return &FFont; }

    TNotifyEvent OnProgressChange;

    // The control painted into an image of its size (what the screen gets).
    QImage RenderImage();
    // Repaints at once (tests count repaints by overriding).
    virtual void Repaint() { repaint(); }

  protected:
    void paintEvent(QPaintEvent* Event) override;

  private:
    void PaintTo(QPainter& DC);

    int FPosition = 0;
    TTextOffset FTextOffset;
    TPicture FBackImg;
    TPicture FBarImg;
    TFont FFont;
};

class TOstrelImgProgressbar : public TCustomImgProgressbar {
  public:
    using TCustomImgProgressbar::TCustomImgProgressbar;
};

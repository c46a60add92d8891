// Container panels painted by the control set: files dropped on a panel are
// reported by their paths; the background is the owner's painting, a picture
// or a gradient (optionally over the parent's background), with border lines
// on chosen sides drawn inside the panel.
#pragma once

#include "control_base.h"

#include <QStringList>

class QMimeData;

using TOnDragFilesEvent = std::function<void(TObject* Sender, const QStringList& Afiles)>;
// Paints the background into the panel's off-screen image (client rectangle).
using TPanelDrawEvent = std::function<void(TObject* Sender, QPainter& Ahdc, const TRect& Arect)>;

class TOstrelCustomPanel : public TCustomOnePictureControl {
  public:
    explicit TOstrelCustomPanel(QWidget* AOwner = nullptr);

    bool DragEnable() const { return FCanDrag; }
    // Accepts (True) or refuses file drops from now on.
    void SetDragEnable(bool Value);
    TOnDragFilesEvent OnDragFiles;

    // A drop of these local files, as the drop handler reports it: nothing
    // unless DragEnable; each path cut to 260 characters.
    void DropFiles(const QStringList& Files);
    // A drop of this data: its local files, when it carries a file list.
    void DropData(const QMimeData* Data);

  protected:
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

  private:
    bool FCanDrag = false;
};

class TOstrelAdvPanel : public TOstrelCustomPanel {
  public:
    explicit TOstrelAdvPanel(QWidget* AOwner = nullptr);

    TGradientColor* GradientColors() { return &FGradientColors; }
    void SetGradientColors(const TGradientColor* Value);
    TPanelBorderOption* Border() { return &FPanelBord; }
    // Width, layout and rounding (not the colour), then repaints.
    void SetBorder(const TPanelBorderOption* Value);
    bool DrawParent() const { return FDrawParent; }
    void SetDrawParent(bool Value) { FDrawParent = Value; }
    TPanelDrawEvent OnOwnerDraw;

  protected:
    void PaintBuffer(QPainter& DC) override;

  private:
    TPanelBorderOption FPanelBord;
    TGradientColor FGradientColors;
    bool FDrawParent = false;
};

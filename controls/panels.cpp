/*
 * Accepts files dropped onto a panel, and paints the advanced panel's background and border. A
 * drop goes from dropEvent to DropData, which keeps only local file paths, and then to DropFiles,
 * which shortens each name and passes the list to OnDragFiles. This happens only while dragging is
 * enabled. The advanced panel repaints whenever its gradient colours or border option change.
 * PaintBuffer draws the parent background, then the fill, then the border.
 */
#include "panels.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

TOstrelCustomPanel::TOstrelCustomPanel(QWidget* AOwner) : TCustomOnePictureControl(AOwner) {
    // A panel does not follow the mouse.
    SetFourState(false);
}

void TOstrelCustomPanel::SetDragEnable(bool Value) {
    if (Value == FCanDrag)
        return;
    setAcceptDrops(Value);
    FCanDrag = Value;
}

void TOstrelCustomPanel::DropFiles(const QStringList& Files) {
    // Checked again here, so a direct call to DropFiles also respects the setting.
    if (!FCanDrag)
        return;
    QStringList Names;
    for (const QString& F : Files)
        Names << F.left(260);
    // An empty list, such as a drop of non-local links only, raises no event.
    if (!Names.isEmpty() && OnDragFiles)
        OnDragFiles(this, Names);
}

void TOstrelCustomPanel::dragEnterEvent(QDragEnterEvent* Event) {
    // The proposed action is kept as it is.
    Event->acceptProposedAction();
}

void TOstrelCustomPanel::dragMoveEvent(QDragMoveEvent* Event) {
    Event->acceptProposedAction();
}

void TOstrelCustomPanel::dropEvent(QDropEvent* Event) {
    Event->acceptProposedAction();
    DropData(Event->mimeData());
}

void TOstrelCustomPanel::DropData(const QMimeData* Data) {
    if (!Data || !Data->hasUrls())
        return; // a text selection or anything without a file list
    QStringList Files;
    // Non-local URLs are skipped, so DropFiles may receive an empty list.
    for (const QUrl& U : Data->urls())
        if (U.isLocalFile())
            Files << U.toLocalFile();
    DropFiles(Files);
}

// ---------------------------------------------------------------------------
TOstrelAdvPanel::TOstrelAdvPanel(QWidget* AOwner)
    : TOstrelCustomPanel(AOwner), FGradientColors(this) {
    FGradientColors.OnChange = [this](TObject*) { Repaint(); };
    FPanelBord.OnChange = [this](TObject*) { Repaint(); };
}

void TOstrelAdvPanel::SetGradientColors(const TGradientColor* Value) {
    FGradientColors.Assign(Value);
    Repaint();
}

void TOstrelAdvPanel::SetBorder(const TPanelBorderOption* Value) {
    FPanelBord.Assign(Value);
    Repaint();
}

void TOstrelAdvPanel::PaintBuffer(QPainter& DC) {
    const int W = width(), H = height();
    const TRect Client(0, 0, W, H);
    if (FDrawParent)
        CopyParentBackground(DC, this);
    if (OnOwnerDraw)
        OnOwnerDraw(this, DC, Client);
    else if (Picture()->HasGraphic())
        GdipDrawPicture(DC, Client, *Picture(), DrawPictureStyle());
    else
        GdipFillGradient(DC, Client, shape_Rect, FGradientColors.StartColor(),
                         FGradientColors.EndColor(), FGradientColors.Style());
    const int bw = FPanelBord.Width();
    // A width of zero or less draws no border.
    if (bw <= 0)
        return;
    // Each line lies wholly inside the panel, so every side shows its full
    // width (a line centred on the last row and column would fall outside).
    const TColor C = FPanelBord.Color();
    const TBordLayout L = FPanelBord.BorderLayout();
    // With W = 100, H = 40 and bw = 2, the sides are (0,0,100,2), (0,38,100,40), (0,0,2,40) and
    // (98,0,100,40). Each corner is covered by two sides in the same colour.
    if (L & bl_top)
        GdipFillShape(DC, TRect(0, 0, W, bw), shape_Rect, C);
    if (L & bl_bottom)
        GdipFillShape(DC, TRect(0, H - bw, W, H), shape_Rect, C);
    if (L & bl_left)
        GdipFillShape(DC, TRect(0, 0, bw, H), shape_Rect, C);
    if (L & bl_right)
        GdipFillShape(DC, TRect(W - bw, 0, W, H), shape_Rect, C);
}

/*
 * Hosts the title tab strip in a plain widget. The constructor wires the strip's size queries,
 * repaint requests and active-index reports back to this widget, and the widget forwards its own
 * paint and mouse events to the strip in widget coordinates. The strip reads width and height
 * through callbacks, so it always sees the current values rather than a copy. Painting goes
 * through an off-screen image that is copied in one step. The public tab methods pass straight
 * through to the strip.
 */
#include "title_tabs_host.h"

#include "title_tabs.h"

#include <QMouseEvent>
#include <QPainter>

TTitleTabsHost::TTitleTabsHost(QWidget* Parent) : QWidget(Parent) {
    FTitleTabs = std::make_unique<TOstrelWin10TitleTabs>();
    FTitleTabs->OnGetWidth = [this](TObject*, int& ASize) { ASize = width(); };
    // The strip gets FStripHeight as stored, while the widget's own fixed height goes through
    // Scaled; the width is whatever the layout gave the widget.
    FTitleTabs->OnGetHeight = [this](TObject*, int& ASize) { ASize = FStripHeight; };
    FTitleTabs->OnRePaint = [this](TObject*) { repaint(); };
    // The strip's own handler is used here to relay to the host's OnActiveIndexChanged. That
    // callback is checked on every report, so it may be set or cleared at any time after
    // construction.
    FTitleTabs->OnActiveIndexChanged = [this](TObject* Sender, int AIndex) {
        if (OnActiveIndexChanged)
            OnActiveIndexChanged(Sender, AIndex);
    };
    // Moves arrive without a pressed button too, so the strip sees every mouse position over it.
    setMouseTracking(true);
    // paintEvent covers every pixel, because the buffer is filled with the window colour first, so
    // Qt skips erasing the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedHeight(Scaled(FStripHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

TTitleTabsHost::~TTitleTabsHost() = default;

int TTitleTabsHost::AddTab(const QString& Text) {
    // Index is read after Add, so it is the new tab's position in the strip's collection.
    TOstrelTabItem* Item = FTitleTabs->Tabs()->Add();
    Item->SetText(Text);
    FTitleTabs->repaint();
    return Item->Index();
}

int TTitleTabsHost::TabCount() const {
    return FTitleTabs->Tabs()->Count();
}

int TTitleTabsHost::TabIndex() const {
    return FTitleTabs->TabIndex();
}

void TTitleTabsHost::SetTabIndex(int Index) {
    FTitleTabs->SetTabIndex(Index);
}

bool TTitleTabsHost::TabsEnabled() const {
    return FTitleTabs->Enabled();
}

void TTitleTabsHost::SetTabsEnabled(bool Value) {
    FTitleTabs->SetEnabled(Value);
}

void TTitleTabsHost::SetStripHeight(int Value) {
    FStripHeight = Value;
    // Both the widget's fixed height and the strip, which reads FStripHeight through OnGetHeight
    // on its next paint, pick up the new value.
    setFixedHeight(Scaled(FStripHeight));
    FTitleTabs->repaint();
}

QSize TTitleTabsHost::sizeHint() const {
    // With no tabs the hint still leaves room for one tab at its minimum width; with 3 tabs it
    // leaves room for 3.
    return QSize(ScaleBy100(20) +
                     std::max(1, TabCount()) * Scaled(FTitleTabs->ItemOption()->MinWidth()),
                 Scaled(FStripHeight));
}

QSize TTitleTabsHost::minimumSizeHint() const {
    // Width 0 lets the layout squeeze the strip to nothing, while the height stays fixed.
    return QSize(0, Scaled(FStripHeight));
}

void TTitleTabsHost::paintEvent(QPaintEvent* Event) {
    Q_UNUSED(Event);
    // Off-screen first, then one copy, so nothing half-drawn shows.
    QImage Buffer(size(), QImage::Format_ARGB32_Premultiplied);
    Buffer.fill(palette().color(QPalette::Window));
    {
        // The painter lives in its own scope, so it has ended on the image before the image is
        // drawn onto the widget.
        QPainter P(&Buffer);
        FTitleTabs->PaintTabs(P, TRect(0, 0, width(), height()));
    }
    QPainter P(this);
    P.drawImage(0, 0, Buffer);
}

void TTitleTabsHost::mouseMoveEvent(QMouseEvent* Event) {
    const QPoint Pt = Event->position().toPoint();
    FTitleTabs->TitleMouseMove(Pt.x(), Pt.y());
}

void TTitleTabsHost::mousePressEvent(QMouseEvent* Event) {
    const QPoint Pt = Event->position().toPoint();
    // Only left and right presses reach the strip; other buttons are dropped.
    if (Event->button() == Qt::LeftButton)
        FTitleTabs->TitleMouseLBDown(Pt.x(), Pt.y());
    else if (Event->button() == Qt::RightButton)
        FTitleTabs->TitleMouseRBDown(Pt.x(), Pt.y());
}

void TTitleTabsHost::mouseReleaseEvent(QMouseEvent* Event) {
    const QPoint Pt = Event->position().toPoint();
    if (Event->button() == Qt::LeftButton)
        FTitleTabs->TitleMouseLBUp(Pt.x(), Pt.y());
    else if (Event->button() == Qt::RightButton)
        FTitleTabs->TitleMouseRBUp(Pt.x(), Pt.y());
}

void TTitleTabsHost::mouseDoubleClickEvent(QMouseEvent* Event) {
    // Only left double-clicks are passed on.
    if (Event->button() != Qt::LeftButton)
        return;
    const QPoint Pt = Event->position().toPoint();
    FTitleTabs->TitleMouseDblClick(Pt.x(), Pt.y());
}

void TTitleTabsHost::leaveEvent(QEvent* Event) {
    // The base handler runs first, then the strip is told the pointer has left.
    QWidget::leaveEvent(Event);
    FTitleTabs->TitleMouseLeave();
}

/*
 * Builds the main window's title tab strip and gives the window one set of free functions over it,
 * so callers never depend on which widget stands behind the QWidget pointer. Where the control set
 * is built, the widget is a TTitleTabsHost and every accessor casts to it. Otherwise it is a plain
 * host widget holding one QTabBar, and every accessor looks that bar up as its child. The
 * accessors expect the widget that CreateTitleTabs of the same build returned.
 */
#include "appcom.titletabs.h"

#ifdef DRAVIK_HAVE_TITLETABS
#include "Ostrel.GdiplusVcl.TitleTabs.h"
#include "Platform.TitleTabsHost.h"

QWidget* CreateTitleTabs(QWidget* Parent) {
    auto* tabs = new TTitleTabsHost(Parent);
    // The object name is the same in both builds, so code that looks the strip up by name finds
    // either form.
    tabs->setObjectName(QStringLiteral("OstrelWin10TitleTabs1"));
    // As in the caption: fixed item width 150 to 180, height 22, the strip
    // starting 200 pixels from the left.
    tabs->SetStripHeight(31);
    tabs->TitleTabs()->Options()->SetFixedItemWidth(true);
    tabs->TitleTabs()->Options()->Padding()->SetLeft(200);
    tabs->TitleTabs()->ItemOption()->SetMinWidth(150);
    tabs->TitleTabs()->ItemOption()->SetMaxWidth(180);
    tabs->TitleTabs()->ItemOption()->SetHeight(22);
    tabs->AddTab(QStringLiteral("批量发货"));
    tabs->AddTab(QStringLiteral("店铺管理"));
    return tabs;
}

void OnTitleTabChanged(QWidget* Tabs, std::function<void(int)> Handler) {
    // The lambda holds its own copy of Handler, so the caller's function object need not outlive
    // this call. Assigning OnActiveIndexChanged replaces any handler set before.
    static_cast<TTitleTabsHost*>(Tabs)->OnActiveIndexChanged = [Handler](TObject*, int Index) {
        Handler(Index);
    };
}

bool TitleTabsEnabledOf(const QWidget* Tabs) {
    return static_cast<const TTitleTabsHost*>(Tabs)->TabsEnabled();
}

void SetTitleTabsEnabledOf(QWidget* Tabs, bool Value) {
    static_cast<TTitleTabsHost*>(Tabs)->SetTabsEnabled(Value);
}

int TitleTabIndexOf(const QWidget* Tabs) {
    return static_cast<const TTitleTabsHost*>(Tabs)->TabIndex();
}

void SetTitleTabIndexOf(QWidget* Tabs, int Index) {
    static_cast<TTitleTabsHost*>(Tabs)->SetTabIndex(Index);
}

#else
#include <QHBoxLayout>
#include <QTabBar>

namespace {
// findChild searches the whole subtree and returns the first QTabBar it meets. CreateTitleTabs
// puts exactly one bar in the host.
QTabBar* Bar(QWidget* Tabs) {
    return Tabs->findChild<QTabBar*>();
}
const QTabBar* Bar(const QWidget* Tabs) {
    return Tabs->findChild<const QTabBar*>();
}
} // namespace

QWidget* CreateTitleTabs(QWidget* Parent) {
    auto* host = new QWidget(Parent);
    host->setObjectName(QStringLiteral("OstrelWin10TitleTabs1"));
    auto* layout = new QHBoxLayout(host);
    // The left margin of 200 matches the left padding that the control-set build gives its strip.
    // The stretch added after the bar keeps the tabs packed to the left.
    layout->setContentsMargins(200, 0, 0, 0);
    auto* bar = new QTabBar(host);
    // Without expanding, tabs keep their own width, which the style sheet limits to 150 to 180
    // pixels, as the item options do in the other build.
    bar->setExpanding(false);
    bar->setDrawBase(false);
    bar->setStyleSheet(
        QStringLiteral("QTabBar::tab { min-width: 150px; max-width: 180px; height: 22px; }"));
    bar->addTab(QStringLiteral("批量发货"));
    bar->addTab(QStringLiteral("店铺管理"));
    layout->addWidget(bar);
    layout->addStretch();
    return host;
}

void OnTitleTabChanged(QWidget* Tabs, std::function<void(int)> Handler) {
    // Tabs is the context object, so the connection ends when the host is destroyed. Unlike the
    // control-set form, each call adds one more handler instead of replacing the last.
    QObject::connect(Bar(Tabs), &QTabBar::currentChanged, Tabs,
                     [Handler](int Index) { Handler(Index); });
}

bool TitleTabsEnabledOf(const QWidget* Tabs) {
    return Bar(Tabs)->isEnabled();
}

void SetTitleTabsEnabledOf(QWidget* Tabs, bool Value) {
    Bar(Tabs)->setEnabled(Value);
}

int TitleTabIndexOf(const QWidget* Tabs) {
    return Bar(Tabs)->currentIndex();
}

void SetTitleTabIndexOf(QWidget* Tabs, int Index) {
    Bar(Tabs)->setCurrentIndex(Index);
}
#endif

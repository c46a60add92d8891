#include "main_title_tabs.h"
#include "title_tabs.h"
#include "title_tabs_host.h"

TTitleTabsHost* CreateTitleTabs(QWidget* Parent) {
    auto* tabs = new TTitleTabsHost(Parent);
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

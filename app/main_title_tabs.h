// The main window's title tab strip: the control set's strip in its host
// widget, with the two tabs "批量发货" and "店铺管理" and the sizes of the
// window's caption. A unit of its own, so the window need not include the
// control set's drawing types.
#pragma once

class QWidget;
class TTitleTabsHost;

TTitleTabsHost* CreateTitleTabs(QWidget* Parent);

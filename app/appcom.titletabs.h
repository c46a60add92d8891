// The main window's title tab strip with its two tabs "批量发货" and
// "店铺管理": the control set's strip in its host widget, or a plain tab bar
// where the control set is not built.
#pragma once

#include <QWidget>
#include <functional>

QWidget* CreateTitleTabs(QWidget* Parent);
// Called with the active index whenever the strip reports it.
void OnTitleTabChanged(QWidget* Tabs, std::function<void(int Index)> Handler);
bool TitleTabsEnabledOf(const QWidget* Tabs);
void SetTitleTabsEnabledOf(QWidget* Tabs, bool Value);
int TitleTabIndexOf(const QWidget* Tabs);
void SetTitleTabIndexOf(QWidget* Tabs, int Index);

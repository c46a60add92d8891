// The order page's filter and export commands of the main window.
#include "main_window.h"
#include "dialogs.h"
#include "order_export.h"
#include "order_filter.h"
#include "order_filter_window.h"

#include <QPushButton>
#include <QTreeWidget>

void TForm1::btn_ordfilterClick() {
    // A filter deletes the rows it does not keep: what they hold of
    // purchases is written first, or there is no filter.
    if (!KeepHeldPurchases(QStringLiteral("筛选订单")))
        return;
    TFilterPopup popup;
    popup.SetStartTime(FFilterTimeStart);
    popup.SetEndTime(FFilterTimeEnd);
    const QPoint at = btn_ordfilter->mapToGlobal(QPoint(0, btn_ordfilter->height()));
    if (!popup.popup(at.x(), at.y()))
        return;
    const QStringList filters = popup.FilterList();
    ApplyOrderFilter(popup.FilterType(), Lv_orderlist, filters, this);
    if (popup.FilterType() == oft_PayTime) {
        // The next filter opens on the period used last.
        FFilterTimeStart = popup.StartTime();
        FFilterTimeEnd = popup.EndTime();
    }
}

void TForm1::btn_exportClick() {
    const QString chosen = TDialogs::SaveFileName(this, QStringLiteral("*.xlsx (*.xlsx)"));
    if (chosen.isEmpty())
        return;
    Guard([&] { ExportOrderList(Lv_orderlist, ExportFileName(chosen)); });
}

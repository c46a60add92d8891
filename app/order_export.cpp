/*
 * Collects the ticked rows of the order list and writes them into a workbook loaded from the
 * built-in template resource. ExportOrderList chains the two steps: TickedOrderRows reads four
 * text columns per ticked row, and ExportOrderRows fills sheet 0 and saves. Every failure goes
 * through Fail as a std::runtime_error carrying a message for the seller.
 */
#include "order_export.h"
#include "list_views.h"
#include "xls_workbook.h"

#include <QFile>
#include <QFileInfo>
#include <QTreeWidget>
#include <stdexcept>

namespace {

const QString KTemplate = QStringLiteral(":/XLS_Q42");

// Sheet columns A to D take these order-list columns.
constexpr int KColumns[] = {ordcol::OrderSn, ordcol::RecName, ordcol::RecTel, ordcol::RecAddress};

// Marked noreturn, so a check that calls it needs no return or else branch after it.
[[noreturn]] void Fail(const QString& Text) {
    throw std::runtime_error(Text.toStdString());
}

} // namespace

QString ExportFileName(const QString& Chosen) {
    // Either separator counts, and a dot only counts after the last one: "d/x.xls" gives
    // "d/x.xlsx", while "C:\a.b\orders" keeps its whole name and gives "C:\a.b\orders.xlsx".
    const int slash = qMax(Chosen.lastIndexOf(u'/'), Chosen.lastIndexOf(u'\\'));
    const int dot = Chosen.lastIndexOf(u'.');
    const QString stem = dot > slash ? Chosen.left(dot) : Chosen;
    return stem + QStringLiteral(".xlsx");
}

QList<QStringList> TickedOrderRows(const QTreeWidget* View) {
    QList<QStringList> rows;
    for (int i = 0; i < View->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = View->topLevelItem(i);
        // Only the tick in the caption column decides; unticked rows are left out of the export.
        if (item->checkState(ordcol::Caption) != Qt::Checked)
            continue;
        QStringList row;
        for (const int col : KColumns)
            row << item->text(col);
        rows << row;
    }
    return rows;
}

void ExportOrderRows(const QList<QStringList>& Rows, const QString& FileName) {
    QFile res(KTemplate);
    if (!res.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("导出订单失败：程序缺少导出模板"));
    TXlsWorkbook book;
    try {
        book.LoadFromStream(res);
    } catch (const EXlsWorkbookError&) {
        Fail(QStringLiteral("导出订单失败：导出模板已损坏"));
    }
    TXlsSheet& sheet = book.Sheet(0);
    // Row 0 is left to the template's header.
    int row = 1;
    for (const QStringList& r : Rows) {
        // Raising here happens before SaveToFile, so a list longer than MaxRow writes no file at
        // all.
        if (row > TXlsSheet::MaxRow)
            Fail(QStringLiteral("导出订单失败：订单超过 %1 行").arg(TXlsSheet::MaxRow));
        // The column limit of 4 matches the four KColumns entries, and each text is cut to
        // MaxTextLength.
        for (int col = 0; col < r.size() && col < 4; ++col)
            sheet.SetText(col, row, r[col].left(TXlsSheet::MaxTextLength));
        ++row;
    }
    try {
        book.SaveToFile(FileName);
    } catch (const EXlsWorkbookError&) {
        Fail(QStringLiteral("导出订单失败：无法写入文件“%1”，请确认文件夹存在且可以写入，"
                            "文件没有被其他程序打开。")
                 .arg(QFileInfo(FileName).absoluteFilePath()));
    }
}

void ExportOrderList(const QTreeWidget* View, const QString& FileName) {
    ExportOrderRows(TickedOrderRows(View), FileName);
}

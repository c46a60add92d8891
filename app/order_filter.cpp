/*
 * Narrows the order tree to the rows matching one filter. ApplyOrderFilter dispatches on the
 * filter type to one of four filters. Rows that fail a filter are deleted, and survivors are
 * ticked. Most paths end in Renumber, which rewrites the caption column as 1..n.
 */
#include "order_filter.h"
#include "clock.h"
#include "dialogs.h"
#include "format_settings.h"
#include "list_views.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTreeWidget>

namespace {

// The caption column holds the 1-based position, so it has to be rewritten after any deletion.
void Renumber(QTreeWidget* View) {
    for (int i = 0; i < View->topLevelItemCount(); ++i)
        View->topLevelItem(i)->setText(ordcol::Caption, QString::number(i + 1));
}

void Tick(QTreeWidgetItem* Item, bool On) {
    Item->setCheckState(ordcol::Caption, On ? Qt::Checked : Qt::Unchecked);
}

// Walks the rows from the last to the first: a row that Keep refuses is
// deleted, the others are ticked.
template <typename TKeep> void KeepRows(QTreeWidget* View, TKeep Keep) {
    // Walking backwards keeps the indexes of rows not yet visited valid while rows are taken out.
    for (int i = View->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* item = View->topLevelItem(i);
        if (Keep(item))
            Tick(item, true);
        else
            delete View->takeTopLevelItem(i);
    }
}

void ByOrderNumbers(QTreeWidget* View, const QStringList& Filters, QWidget* Parent) {
    // Declining changes nothing, not even the numbering.
    if (!TDialogs::Confirm(Parent, QStringLiteral("是否删除以下没有输入的订单")))
        return;
    // With no numbers given, every row stays and is only renumbered.
    if (Filters.isEmpty()) {
        Renumber(View);
        return;
    }
    // Unticking everything first makes the tick the only mark of a match; rows still unticked are
    // deleted afterwards.
    for (int i = 0; i < View->topLevelItemCount(); ++i)
        Tick(View->topLevelItem(i), false);
    QStringList missing;
    QStringList message;
    for (const QString& line : Filters) {
        const QString number = line.trimmed();
        if (number.isEmpty())
            continue;
        bool found = false;
        // Only the last row carrying a number is ticked. If two rows share an order number, the
        // earlier one is deleted.
        for (int i = View->topLevelItemCount() - 1; i >= 0; --i) {
            QTreeWidgetItem* item = View->topLevelItem(i);
            if (item->text(ordcol::OrderSn) == number) {
                Tick(item, true);
                found = true;
                break;
            }
        }
        if (!found) {
            // The line is kept as typed, untrimmed, for the clipboard and the message.
            missing << line;
            message << line + QStringLiteral("未找到");
        }
    }
    for (int i = View->topLevelItemCount() - 1; i >= 0; --i)
        if (View->topLevelItem(i)->checkState(ordcol::Caption) != Qt::Checked)
            delete View->takeTopLevelItem(i);
    if (!missing.isEmpty()) {
        if (QClipboard* clip = QGuiApplication::clipboard())
            clip->setText(missing.join(u'\n') + u'\n');
        message << QStringLiteral("未找到的订单号已复制到剪贴板!!!!!!!!!!");
    }
    Renumber(View);
    if (!message.isEmpty())
        TDialogs::ShowMessage(Parent, message.join(u'\n'));
}

void ByKeyword(QTreeWidget* View, const QStringList& Filters) {
    // With fewer than two values the list is left exactly as it was, without renumbering.
    if (Filters.size() < 2)
        return;
    const int field = StrToIntDef(Filters[0], off_Memo);
    const QString keyword = Filters[1].trimmed();
    if (keyword.isEmpty())
        return;
    int column = -1;
    switch (field) {
    case off_Name:
        column = ordcol::RecName;
        break;
    case off_Address:
        column = ordcol::RecAddress;
        break;
    case off_Memo:
        column = ordcol::Memo;
        break;
    case off_Phone:
        column = ordcol::RecTel;
        break;
    default:
        break;
    }
    // A field index outside 0 to 3 deletes nothing and only renumbers.
    if (column >= 0)
        KeepRows(View, [&](QTreeWidgetItem* item) {
            return item->text(column).contains(keyword, Qt::CaseSensitive);
        });
    Renumber(View);
}

void ByPayTime(QTreeWidget* View, const QStringList& Filters, QWidget* Parent) {
    if (Filters.size() < 2)
        return;
    // The bounds are texts this program wrote itself.
    QDateTime start, end;
    // An unreadable bound, or an unreadable pay time, counts as midnight today.
    const QDateTime today(TClock::Instance().Now().date(), QTime(0, 0));
    if (!TryStrToDateTime(Filters[0], start))
        start = today;
    if (!TryStrToDateTime(Filters[1], end))
        end = today;
    if (start > end) {
        TDialogs::ShowMessage(Parent, QStringLiteral("起始时间不应大于结束时间!"));
        return;
    }
    KeepRows(View, [&](QTreeWidgetItem* item) {
        QDateTime paid;
        if (!TryStrToDateTime(item->text(ordcol::PayTime), paid))
            paid = today;
        // Both ends are excluded. With the default period of 00:00:00 to 23:59:59, a row paid at
        // 23:59:59 is dropped, and so is a row with an unreadable pay time, because it counts as
        // 00:00:00.
        return paid > start && paid < end;
    });
    Renumber(View);
}

void ByAmount(QTreeWidget* View, const QStringList& Filters, QWidget* Parent) {
    // A missing value reads as an empty text, and the bounds are whole numbers compared with a
    // double. With 10 and 20, an amount of 20 stays and 20.5 goes. An unreadable amount counts as
    // 0, so it stays whenever the low bound is 0 or less.
    const int low = StrToIntDef(Filters.value(0), 0);
    const int high = StrToIntDef(Filters.value(1), 0);
    if (low > high) {
        TDialogs::ShowMessage(Parent, QStringLiteral("起始价格不应大于结束价格!"));
        return;
    }
    KeepRows(View, [&](QTreeWidgetItem* item) {
        double amount = 0;
        if (!TryStrToFloat(item->text(ordcol::Amount), amount))
            amount = 0;
        return low <= amount && amount <= high;
    });
    Renumber(View);
}

} // namespace

QStringList PickOrderNumbers(const QString& Text) {
    // Built once. The pattern has no anchors, so "no. 123456-123456789012345, paid" yields just
    // the number, and a longer digit run still gives up its matching part.
    static const QRegularExpression re(QStringLiteral("[0-9]{6}-[0-9]{15}"));
    QStringList out;
    auto it = re.globalMatch(Text);
    while (it.hasNext())
        out << it.next().captured(0);
    return out;
}

void ApplyOrderFilter(int FilterType, QTreeWidget* View, const QStringList& Filters,
                      QWidget* Parent) {
    switch (FilterType) {
    case oft_OrderNumbers:
        ByOrderNumbers(View, Filters, Parent);
        break;
    case oft_Keyword:
        ByKeyword(View, Filters);
        break;
    case oft_PayTime:
        ByPayTime(View, Filters, Parent);
        break;
    case oft_Amount:
        ByAmount(View, Filters, Parent);
        break;
    // This branch also covers oft_Discount, whose values are never used to filter.
    default:
        Renumber(View);
        break;
    }
}

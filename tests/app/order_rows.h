// Order lists for the filter and export tests: rows with the texts the
// filters and the export read.
#pragma once

#include "list_views.h"

#include <QString>
#include <QTreeWidget>

// Builds order list rows from TOrderRow texts and reads them back. AddOrderRow writes each text
// into its ordcol column, and the shop column always gets "拼多多小店". Column gathers one column's
// texts from top to bottom. Ticks reports whether each row's caption cell is checked.
struct TOrderRow {
    QString Sn;
    QString Name;
    QString Tel;
    QString Address;
    QString Memo;
    QString PayTime;
    QString Amount;
};

inline QTreeWidgetItem* AddOrderRow(QTreeWidget* View, const TOrderRow& R,
                                    const QString& Caption = {}) {
    // Starts with ordcol::Count empty texts so that every column index written below exists.
    QStringList t;
    for (int c = 0; c < ordcol::Count; ++c)
        t << QString();
    // An empty Caption becomes the row's 1-based position: a view holding two rows gives the new
    // row "3".
    t[ordcol::Caption] =
        Caption.isEmpty() ? QString::number(View->topLevelItemCount() + 1) : Caption;
    t[ordcol::Shop] = QStringLiteral("拼多多小店");
    t[ordcol::OrderSn] = R.Sn;
    t[ordcol::RecName] = R.Name;
    t[ordcol::RecTel] = R.Tel;
    t[ordcol::RecAddress] = R.Address;
    t[ordcol::Memo] = R.Memo;
    t[ordcol::PayTime] = R.PayTime;
    t[ordcol::Amount] = R.Amount;
    auto* item = new QTreeWidgetItem(t);
    // Rows are checkable but start unchecked, so a test can tick them and then read Ticks.
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(ordcol::Caption, Qt::Unchecked);
    View->addTopLevelItem(item);
    return item;
}

inline QStringList Column(const QTreeWidget* View, int Col) {
    QStringList out;
    for (int i = 0; i < View->topLevelItemCount(); ++i)
        out << View->topLevelItem(i)->text(Col);
    return out;
}

inline QList<bool> Ticks(const QTreeWidget* View) {
    QList<bool> out;
    for (int i = 0; i < View->topLevelItemCount(); ++i)
        out << (View->topLevelItem(i)->checkState(ordcol::Caption) == Qt::Checked);
    return out;
}

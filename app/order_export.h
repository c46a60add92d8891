// The order export: the ticked rows of the order list written into a copy
// of the workbook template ":/XLS_Q42" (order number, receiver, phone,
// address under its header row). The file is an Excel 97-2003 workbook,
// whatever its name says.
#pragma once

#include <QString>
#include <QStringList>

class QTreeWidget;

// The name the export writes to: the chosen name with its extension (after
// the last "." of the file's own name) replaced by ".xlsx".
QString ExportFileName(const QString& Chosen);

// One exported row: order number, receiver's name, phone and address.
QList<QStringList> TickedOrderRows(const QTreeWidget* View);

// Writes Rows from the second sheet row on. Raises std::runtime_error with a
// text for the seller when the template is missing or the file cannot be
// written; an existing file is then left as it was and no partial file is
// left behind.
void ExportOrderRows(const QList<QStringList>& Rows, const QString& FileName);
// Both of the above.
void ExportOrderList(const QTreeWidget* View, const QString& FileName);

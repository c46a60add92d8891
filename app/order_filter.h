// The order filter's logic: narrowing the order list to what the seller
// described in the filter window. Rows that do not pass are deleted from the
// list (they come back with the next fetch); the rows that stay are ticked;
// the rows are numbered again from 1.
#pragma once

#include <QString>
#include <QStringList>

class QTreeWidget;
class QWidget;

// The filter window's pages, as FilterType gives them.
enum TOrderFilterType {
    oft_OrderNumbers = 0,
    oft_Keyword = 1,
    oft_PayTime = 2,
    oft_Amount = 3,
    oft_Discount = 4
};

// The keyword filter's fields, as the first line of its values gives them.
enum TOrderFilterField { off_Name = 0, off_Address = 1, off_Memo = 2, off_Phone = 3 };

// Every order number (six digits, "-", fifteen digits) found in Text, in
// the order found; everything around them is dropped.
QStringList PickOrderNumbers(const QString& Text);

// Applies one filter to the order list.
//   0: Filters are order numbers; after the seller confirms, only their rows
//      stay; numbers not found go to the clipboard and into a message.
//   1: field index (TOrderFilterField) and keyword; rows whose field holds
//      the keyword stay.
//   2: start and end as date-time texts of the process's format; rows paid
//      strictly between them stay.
//   3: lower and upper bound as whole numbers; rows whose amount paid lies
//      between them (both included) stay.
//   any other: the rows are only numbered again.
// Messages and the confirmation go through TDialogs with Parent.
void ApplyOrderFilter(int FilterType, QTreeWidget* View, const QStringList& Filters,
                      QWidget* Parent = nullptr);

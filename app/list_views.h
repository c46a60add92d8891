// The two report lists of the main window: their columns, how rows are
// filled from shop and order records, and the commands that work on the rows
// (fetch, tick all, the shop list's button cells). Row i of the shop list is
// shop i of the manager; the order rows carry everything later steps need in
// their texts.
#pragma once

#include "shared_types.h"

#include <QStyledItemDelegate>
#include <functional>

class QTreeWidget;
class QTreeWidgetItem;
class TShopManagerBase;

// Columns of the order list: 0 is the row caption, sub-item N is column N+1.
namespace ordcol {
enum {
    Caption = 0,
    Shop,
    GoodsId,
    Title,
    OrderSn,
    RecName,
    RecTel,
    RecAddress,
    Memo,
    Status,
    Courier,
    TrackingNo,
    PayTime,
    Amount,
    Coupon,
    Handle,
    Count
};
}
namespace shopcol {
enum { Caption = 0, Name, Address, State, Login, Delete, Count };
}

// Background of a ticked order row (TColor 15780518).
inline constexpr unsigned KTickedRowColor = 15780518;

void SetupShopList(QTreeWidget* View);
void SetupOrderList(QTreeWidget* View);

void FillShopList(const QList<TShopInfo>& Shops, QTreeWidget* View);
void FillOrderList(const QString& ShopName, const QList<TOrderInfo>& Orders, QTreeWidget* View);

// Message 3025: checks every shop's sign-in and rebuilds the list.
void RefreshShopList(TShopManagerBase& Shops, QTreeWidget* View);
// A press at X (list coordinates) on the selected row: the delete cell
// deletes the shop and its row, the sign-in cell of an expired shop signs it
// in again.
void ShopListPress(TShopManagerBase& Shops, QTreeWidget* View, int X);

int CountTickedOrders(const QTreeWidget* View);
// Every row gets the opposite of row 0's tick.
void SelectAllOrders(QTreeWidget* View);

// The fetch: "请先登录店铺" through Message when no shop is signed in (false:
// the list is left exactly as it was); else the list is cleared and filled
// with the orders of every signed-in, ticked shop (true). The final status
// reads "获取订单结束", followed by the names of the shops whose orders could
// not all be fetched (OrdersIncomplete) when there are any. Errors rise
// after the final status; the rows added before them stay.
bool FetchOrders(TShopManagerBase& Shops, QTreeWidget* View,
                 const std::function<void(const QString&)>& Status,
                 const std::function<void(const QString&)>& Message);

// Cells with grid lines (right and bottom).
class TGridDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
               const QModelIndex& Index) const override;
};

// Draws ticked order rows on their colour. A status cell too narrow for its
// text shows the whole text as its tool tip: the end of a long status (that
// the outcome is unknown) is what the cell cuts off. Done here, every writer
// of the status column gets it.
class TOrderRowDelegate : public TGridDelegate {
  public:
    using TGridDelegate::TGridDelegate;
    bool helpEvent(QHelpEvent* Event, QAbstractItemView* View, const QStyleOptionViewItem& Option,
                   const QModelIndex& Index) override;

  protected:
    void initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const override;
};

// The "登录" and "删除" button cells of the shop list.
class TShopButtonDelegate : public TGridDelegate {
  public:
    using TGridDelegate::TGridDelegate;
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
               const QModelIndex& Index) const override;
    // Rows high enough for the button cells: a line of text, its frame and
    // a margin above and below.
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
};

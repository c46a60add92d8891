/*
 * Sets up and fills the shop and order report lists of the main window and runs the commands that
 * work on their rows. SetupShopList and SetupOrderList must run before any Fill call, since they
 * fix the columns, delegates and selection modes the rows depend on. The shop list is rebuilt
 * whole from the manager's list, so row i matches shop i only until that list changes. FetchOrders
 * clears the order list and appends each shop's orders through FillOrderList, which continues the
 * numbering after the rows already there. Ticks live in the caption column's check state, and the
 * delegates read them to colour rows.
 */
#include "list_views.h"
#include "shop_manager_base.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <QTreeWidget>

namespace {

const int KDefaultWidth = 50; // a report column without a width of its own

// C is read with red in its low byte, green in the next and blue in the third. For example,
// 0x0000FF gives pure red and 0xFF0000 pure blue.
QColor FromTColor(unsigned C) {
    return QColor(C & 0xFF, (C >> 8) & 0xFF, (C >> 16) & 0xFF);
}

void SetupReport(QTreeWidget* View, const QStringList& Captions, const QList<int>& Widths) {
    View->setColumnCount(static_cast<int>(Captions.size()));
    View->setHeaderLabels(Captions);
    View->setRootIsDecorated(false);
    View->setUniformRowHeights(true);
    View->setAllColumnsShowFocus(true);
    View->setSelectionBehavior(QAbstractItemView::SelectRows);
    View->setEditTriggers(QAbstractItemView::NoEditTriggers);
    View->header()->setStretchLastSection(false);
    View->header()->setSectionsMovable(false);
    // The delegate is parented to the view and deleted with it. The setup functions then override
    // it for a whole view or for single columns.
    View->setItemDelegate(new TGridDelegate(View));
    // Widths are matched to columns by position. A column past the end of Widths keeps the view's
    // default width.
    for (int i = 0; i < Widths.size(); ++i)
        View->setColumnWidth(i, Widths[i]);
}

} // namespace

void SetupShopList(QTreeWidget* View) {
    SetupReport(View,
                {QStringLiteral("序号"), QStringLiteral("店铺名"), QStringLiteral("发货地址"),
                 QStringLiteral("登录状态"), QStringLiteral("登录"), QStringLiteral("删除")},
                {KDefaultWidth, 180, 400, 100, KDefaultWidth, KDefaultWidth});
    View->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Mouse tracking gives the button delegate State_MouseOver, so it can draw the caption under
    // the pointer in red.
    View->setMouseTracking(true);
    auto* buttons = new TShopButtonDelegate(View);
    // One delegate object serves both button columns; its paint tells them apart by column.
    View->setItemDelegateForColumn(shopcol::Login, buttons);
    View->setItemDelegateForColumn(shopcol::Delete, buttons);
}

void SetupOrderList(QTreeWidget* View) {
    SetupReport(View,
                {QStringLiteral("序号"), QStringLiteral("店铺名"), QStringLiteral("商品ID"),
                 QStringLiteral("标题"), QStringLiteral("订单ID"), QStringLiteral("收件人"),
                 QStringLiteral("电话"), QStringLiteral("收件人地址"), QStringLiteral("卖家留言"),
                 QStringLiteral("发货状态"), QStringLiteral("快递"), QStringLiteral("单号"),
                 QStringLiteral("付款时间"), QStringLiteral("实付金额"), QStringLiteral("优惠券"),
                 QStringLiteral("*")},
                {42, 100, 70, 120, 120, 60, 80, 150, 60, 100, 70, 150, 180, 80, KDefaultWidth, 0});
    View->setSelectionMode(QAbstractItemView::SingleSelection);
    // The hidden Handle column still holds the last text of each row, shipment_id, for later steps
    // to read.
    View->setColumnHidden(ordcol::Handle, true);
    // Replaces the plain grid delegate set by SetupReport, adding the ticked-row colour and the
    // status tool tip.
    View->setItemDelegate(new TOrderRowDelegate(View));
    // A tick changes the colour of the whole row, but the view repaints only
    // the cell whose data changed (the caption cell with the check box).
    QObject::connect(View->model(), &QAbstractItemModel::dataChanged, View,
                     [View](const QModelIndex& TopLeft, const QModelIndex& BottomRight,
                            const QList<int>& Roles) {
                         // An empty Roles list means any role may have changed, so it is treated
                         // as a possible tick change.
                         if (TopLeft.column() != ordcol::Caption ||
                             (!Roles.isEmpty() && !Roles.contains(Qt::CheckStateRole)))
                             return;
                         QWidget* port = View->viewport();
                         for (int r = TopLeft.row(); r <= BottomRight.row(); ++r) {
                             const QRect cell = View->visualRect(TopLeft.siblingAtRow(r));
                             // The repaint strip spans the whole viewport width at the caption
                             // cell's height, so every column of the row picks up its new
                             // background.
                             const QRect line(0, cell.top(), port->width(), cell.height());
                             // Rows scrolled out of sight are not repainted.
                             if (line.intersects(port->rect()))
                                 port->update(line);
                         }
                     });
}

void FillShopList(const QList<TShopInfo>& Shops, QTreeWidget* View) {
    View->clear();
    // Rows are complete before they join the list, so building them reports
    // no tick change.
    QList<QTreeWidgetItem*> items;
    for (const TShopInfo& s : Shops) {
        auto* item = new QTreeWidgetItem;
        // Captions count from 1 in list order, so the third shop is numbered 3.
        item->setText(shopcol::Caption, QString::number(items.size() + 1));
        item->setText(shopcol::Name, s.Name);
        // An empty or all-blank return address is shown as a warning text instead.
        item->setText(shopcol::Address, s.refAddr.trimmed().isEmpty()
                                            ? QStringLiteral("店铺未设置退货地址！！！")
                                            : s.refAddr);
        item->setText(shopcol::State, s.Enabled ? QStringLiteral("有效") : QStringLiteral("失效"));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Only the caption column gets a check state, so only it shows a check box.
        item->setCheckState(shopcol::Caption, s.Selected ? Qt::Checked : Qt::Unchecked);
        items << item;
    }
    View->addTopLevelItems(items);
}

void FillOrderList(const QString& ShopName, const QList<TOrderInfo>& Orders, QTreeWidget* View) {
    QList<QTreeWidgetItem*> items;
    items.reserve(Orders.size());
    // Numbering continues from the rows already listed: with 5 rows present, the first new order
    // is numbered 6.
    int n = View->topLevelItemCount();
    for (const TOrderInfo& o : Orders) {
        QStringList t;
        t.reserve(ordcol::Count);
        // The texts must follow the ordcol order exactly, 16 strings from Caption to Handle. The
        // Status, Courier and TrackingNo columns start empty.
        t << QString::number(++n) << ShopName << QString::number(o.goodsID) << o.Name << o.ordersn
          << o.rec_name << o.rec_tel
          << o.rec_province + u' ' + o.rec_city + u' ' + o.rec_district + u' ' + o.rec_Addrs
          << o.buymemo << QString() << QString() << QString() << o.paytime << o.order_amount
          << o.goods_amount << o.shipment_id;
        auto* item = new QTreeWidgetItem(t);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(ordcol::Caption, Qt::Unchecked);
        items << item;
    }
    // Updates are off while the batch is added, so the list repaints once instead of once per row.
    View->setUpdatesEnabled(false);
    View->addTopLevelItems(items);
    View->setUpdatesEnabled(true);
}

void RefreshShopList(TShopManagerBase& Shops, QTreeWidget* View) {
    // CheckEnableAll runs first, so the 有效 or 失效 each row shows is current.
    Shops.CheckEnableAll();
    // One snapshot: a sign-in worker may add shops meanwhile.
    FillShopList(Shops.ShopDB()->ShopList(), View);
}

void ShopListPress(TShopManagerBase& Shops, QTreeWidget* View, int X) {
    QTreeWidgetItem* item = View->currentItem();
    // A press counts only on the current row, and only while that row is selected.
    if (!item || !item->isSelected())
        return;
    const int row = View->indexOfTopLevelItem(item);
    // left ends as the left edge of the Delete column, the sum of the five columns before it. With
    // the default widths, 50+180+400+100+50 gives 780.
    int left = 0;
    for (int c = 0; c < shopcol::Delete; ++c)
        left += View->columnWidth(c);
    // With those widths, a press past 780 falls on Delete. One from 731 to 780 falls on Login,
    // which acts only for a shop showing 失效.
    if (X > left) {
        // The shop is deleted from the manager at the same index as the row, so row i and shop i
        // stay in step.
        Shops.DeleteShop(row);
        delete item;
    } else if (X > left - View->columnWidth(shopcol::Login) &&
               item->text(shopcol::State) == QStringLiteral("失效")) {
        Shops.LoginShop(item->text(shopcol::Name));
    }
}

int CountTickedOrders(const QTreeWidget* View) {
    int n = 0;
    for (int i = 0; i < View->topLevelItemCount(); ++i)
        n += View->topLevelItem(i)->checkState(ordcol::Caption) == Qt::Checked ? 1 : 0;
    return n;
}

void SelectAllOrders(QTreeWidget* View) {
    if (View->topLevelItemCount() == 0)
        return;
    // The new state is the opposite of row 0's, whatever the other rows hold. With row 0 ticked
    // and row 1 not, both end up unticked.
    const Qt::CheckState s = View->topLevelItem(0)->checkState(ordcol::Caption) == Qt::Checked
                                 ? Qt::Unchecked
                                 : Qt::Checked;
    View->setUpdatesEnabled(false);
    // Blocking the view's signals means the row-repaint handler from SetupOrderList does not run
    // for each row. The single viewport update afterwards repaints every row colour instead.
    const QSignalBlocker block(View);
    for (int i = 0; i < View->topLevelItemCount(); ++i)
        View->topLevelItem(i)->setCheckState(ordcol::Caption, s);
    View->setUpdatesEnabled(true);
    View->viewport()->update();
}

bool FetchOrders(TShopManagerBase& Shops, QTreeWidget* View,
                 const std::function<void(const QString&)>& Status,
                 const std::function<void(const QString&)>& Message) {
    // This check comes before the clear, so a seller with no signed-in shop keeps the orders
    // already shown.
    if (Shops.EnableCount() == 0) {
        Message(QStringLiteral("请先登录店铺"));
        return false;
    }
    View->clear();
    QList<TOrderInfo> orders;
    // The shops whose platform had to leave orders out: the final status
    // names them, so a seller never takes a partial list for the whole.
    QStringList incomplete;
    // finalStatus runs on both the normal path and the error path, so the status never stays at
    // one shop's 正在获取 text.
    const auto finalStatus = [&] {
        QString text = QStringLiteral("获取订单结束");
        if (!incomplete.isEmpty())
            text += QStringLiteral("，店铺“") + incomplete.join(QStringLiteral("”、“")) +
                    QStringLiteral("”的订单未能全部获取，请稍后重新获取");
        Status(text);
    };
    try {
        // Each shop once, by name: a sign-in finishing on the worker thread
        // meanwhile moves the shop it signed in again to the end of the list.
        QStringList names;
        for (const TShopInfo& shop : Shops.ShopDB()->ShopList())
            names << shop.Name;
        for (const QString& name : names) {
            // The shop stays at its index between the look-up and the fetch.
            const auto hold = Shops.ShopDB()->HoldList();
            const int i = Shops.GetShopIndexByName(name);
            // A shop removed since the names were collected is skipped.
            if (i < 0)
                continue;
            const TShopInfo shop = Shops.getShopInfo(i);
            if (!shop.Enabled || !shop.Selected)
                continue;
            Status(QStringLiteral("正在获取店铺\"") + shop.Name + QStringLiteral("\"的订单..."));
            orders.clear();
            Shops.getOrderList(i, orders);
            // OrdersIncomplete is read right after this shop's fetch, before the next shop's.
            if (Shops.OrdersIncomplete())
                incomplete << shop.Name;
            if (!orders.isEmpty())
                FillOrderList(shop.Name, orders, View);
        }
    } catch (...) {
        finalStatus();
        throw;
    }
    finalStatus();
    return true;
}

void TGridDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option,
                          const QModelIndex& Index) const {
    // The grid lines are drawn over the normal cell, along its right and bottom edges in light
    // grey. Save and restore keep the pen change away from later painting.
    QStyledItemDelegate::paint(Painter, Option, Index);
    Painter->save();
    Painter->setPen(QColor(0xd8, 0xd8, 0xd8));
    const QRect r = Option.rect;
    Painter->drawLine(r.topRight(), r.bottomRight());
    Painter->drawLine(r.bottomLeft(), r.bottomRight());
    Painter->restore();
}

void TOrderRowDelegate::initStyleOption(QStyleOptionViewItem* Option,
                                        const QModelIndex& Index) const {
    QStyledItemDelegate::initStyleOption(Option, Index);
    // Every cell reads the tick of its row's caption cell, so the whole row takes the colour, not
    // only the cell with the check box.
    const QModelIndex first = Index.siblingAtColumn(ordcol::Caption);
    if (first.data(Qt::CheckStateRole).toInt() == Qt::Checked)
        Option->backgroundBrush = FromTColor(KTickedRowColor);
}

bool TOrderRowDelegate::helpEvent(QHelpEvent* Event, QAbstractItemView* View,
                                  const QStyleOptionViewItem& Option, const QModelIndex& Index) {
    if (Event->type() == QEvent::ToolTip && Index.column() == ordcol::Status) {
        const QString text = Index.data(Qt::DisplayRole).toString();
        // The style's own measure of the text with its margins: wider than
        // the cell is exactly when the drawn text is cut.
        if (!text.isEmpty() && sizeHint(Option, Index).width() > Option.rect.width()) {
            // Passing the cell's rectangle makes the tip disappear once the mouse leaves the cell.
            QToolTip::showText(Event->globalPos(), text, View->viewport(), Option.rect);
            return true;
        }
    }
    // Elsewhere, and for a status that fits: only a tool tip of the cell's
    // own, if any; none hides the one showing.
    return TGridDelegate::helpEvent(Event, View, Option, Index);
}

void TShopButtonDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option,
                                const QModelIndex& Index) const {
    TGridDelegate::paint(Painter, Option, Index);
    const bool login = Index.column() == shopcol::Login;
    // A Login cell draws a button only for a shop showing 失效; other rows show a plain grid cell
    // there. This matches ShopListPress, which signs in only such shops.
    if (login && Index.siblingAtColumn(shopcol::State).data().toString() != QStringLiteral("失效"))
        return;
    // The button sits one pixel inside the grid lines on every side.
    const QRect r = Option.rect.adjusted(1, 1, -1, -1);
    Painter->save();
    Painter->fillRect(r, Option.palette.button());
    Painter->setPen(Qt::black);
    Painter->drawRect(r.adjusted(0, 0, -1, -1));
    const bool hot = Option.state & QStyle::State_MouseOver;
    Painter->setPen(hot ? QColor(255, 0, 0) : QColor(0, 0, 0));
    Painter->drawText(r, Qt::AlignCenter, login ? QStringLiteral("登录") : QStringLiteral("删除"));
    Painter->restore();
}

QSize TShopButtonDelegate::sizeHint(const QStyleOptionViewItem& Option,
                                    const QModelIndex& Index) const {
    QSize s = TGridDelegate::sizeHint(Option, Index);
    // The row is at least 8 pixels taller than a line of text. For example, a font height of 17
    // gives rows at least 25 high.
    s.setHeight(std::max(s.height(), Option.fontMetrics.height() + 8));
    return s;
}

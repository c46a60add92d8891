// An order fetch's pages, read on helper threads and finished in any order,
// join the caller's list in page order with each order number once.
#include "order_page_merge.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>
#include <thread>
#include <vector>

namespace {

QList<TOrderInfo> Page(int Index, const QStringList& OrderSns) {
    QList<TOrderInfo> orders;
    for (const QString& sn : OrderSns) {
        TOrderInfo o;
        o.ordersn = sn;
        o.Name = QStringLiteral("page %1").arg(Index);
        orders << o;
    }
    return orders;
}

QStringList Rows(const QList<TOrderInfo>& Orders) {
    QStringList rows;
    for (const TOrderInfo& o : Orders)
        rows << o.ordersn + u'@' + o.Name;
    return rows;
}

// Three pages: an order twice on page 0, page 1 repeating an order of page
// 0, page 2 repeating one of page 1. Only this fetch's own records count:
// an order number the list held before (from another shop) is kept again.
const QStringList KPages[] = {{"a", "b", "a"}, {"c", "b", "d"}, {"e", "d", "held"}};
const QStringList KExpected = {"held@earlier shop", "a@page 0", "b@page 0",   "c@page 1",
                               "d@page 1",          "e@page 2", "held@page 2"};

QList<TOrderInfo> HeldList() {
    TOrderInfo held;
    held.ordersn = QStringLiteral("held");
    held.Name = QStringLiteral("earlier shop");
    return {held};
}

} // namespace

TEST(OrderPageMerge, PagesJoinInPageOrderWhateverOrderTheyFinishIn) {
    std::vector<int> order = {0, 1, 2};
    do {
        QList<TOrderInfo> out = HeldList();
        {
            TOrderPageMerge merge(out);
            merge.Reserve(9);
            bool firstIn = false;
            for (const int page : order) {
                merge.Add(page, Page(page, KPages[page]));
                firstIn = firstIn || page == 0;
                // Pages wait until every page before them has come.
                EXPECT_EQ(out.size() > 1, firstIn) << Rows(out).join(u' ').toStdString();
            }
        }
        EXPECT_EQ(Rows(out), KExpected) << order[0] << order[1] << order[2];
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST(OrderPageMerge, PagesAddedFromManyThreadsAtOnce) {
    constexpr int KCount = 40;
    QList<TOrderInfo> out;
    {
        TOrderPageMerge merge(out);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&merge, t] {
                // Each thread adds every fourth page, from the last down.
                for (int page = KCount - 4 + t; page >= 0; page -= 4)
                    merge.Add(page, Page(page, {QString::number(page), QString::number(page + 1)}));
            });
        for (std::thread& t : threads)
            t.join();
    }
    ASSERT_EQ(out.size(), KCount + 1);
    for (int i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].ordersn, QString::number(i));
        // Each order number from the first page that lists it: page i - 1
        // lists i before page i does.
        EXPECT_EQ(out[i].Name, QStringLiteral("page %1").arg(std::max(0, i - 1)));
    }
}

// The records of an order fetch's pages taken into the caller's list in page
// order, each order number's first record only, while the pages are read on
// helper threads and finish in any order. The page whose turn it is takes
// itself and the pages read before it that waited for it, so nothing is
// left to do once the last page has been read.
#pragma once

#include "shared_types.h"

#include <QList>
#include <QSet>
#include <QString>
#include <algorithm>
#include <map>
#include <mutex>

class TOrderPageMerge {
  public:
    // Out is written by Add and Reserve only, from whichever thread calls
    // them, until every page handed out has been added.
    explicit TOrderPageMerge(QList<TOrderInfo>& Out) : FOut(Out) {}
    TOrderPageMerge(const TOrderPageMerge&) = delete;
    TOrderPageMerge& operator=(const TOrderPageMerge&) = delete;

    // The records of page Index (counted from 0 in the order the pages were
    // handed out); called once for every page, from any thread.
    void Add(int Index, QList<TOrderInfo> Orders) {
        const std::lock_guard<std::mutex> lock(FLock);
        FWaiting.emplace(Index, std::move(Orders));
        while (!FWaiting.empty() && FWaiting.begin()->first == FNext) {
            for (TOrderInfo& o : FWaiting.begin()->second) {
                if (FSeen.contains(o.ordersn))
                    continue;
                FSeen.insert(o.ordersn);
                FOut.append(std::move(o));
            }
            FWaiting.erase(FWaiting.begin());
            ++FNext;
        }
    }

    // Room for the records a page count announces (within reason: the count
    // comes from the service).
    void Reserve(qint64 Total) {
        const auto room = static_cast<qsizetype>(std::clamp<qint64>(Total, 0, 100000));
        const std::lock_guard<std::mutex> lock(FLock);
        FOut.reserve(FOut.size() + room);
        FSeen.reserve(room);
    }

  private:
    std::mutex FLock;
    QList<TOrderInfo>& FOut;
    QSet<QString> FSeen;
    int FNext = 0;
    std::map<int, QList<TOrderInfo>> FWaiting;
};

#include "helper_threads.h"

#include <QThread>
#include <QThreadPool>
#include <algorithm>

namespace {

// A pool of our own: work of other parts of Qt never queues ours. It waits
// for its threads when the program ends.
Q_GLOBAL_STATIC(QThreadPool, GHelperPool)

QThreadPool* HelperPool() {
    static QThreadPool* const pool = [] {
        QThreadPool* p = GHelperPool();
        // A fetch reads several pages (or the parts of one large answer) at
        // once.
        p->setMaxThreadCount(std::max(4, QThread::idealThreadCount()));
        // Kept between the fetches of a run over many shops.
        p->setExpiryTimeout(5 * 60 * 1000);
        return p;
    }();
    return pool;
}

} // namespace

void StartOnHelperThread(std::function<void()> Job) {
    HelperPool()->start(std::move(Job));
}

int HelperThreadLimit() {
    return HelperPool()->maxThreadCount();
}

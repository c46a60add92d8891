// Work run aside on the kept helper threads: results and errors come back,
// and a result that goes out of scope waits for its work.
#include "helper_threads.h"

#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <stdexcept>
#include <vector>

TEST(HelperThreads, ResultsAndErrorsComeBackFromAnotherThread) {
    const Qt::HANDLE caller = QThread::currentThreadId();
    TAsideResult<Qt::HANDLE> where = RunAside([] { return QThread::currentThreadId(); });
    TAsideResult<int> failing = RunAside([]() -> int { throw std::runtime_error("页面读取失败"); });
    EXPECT_NE(where.get(), caller);
    try {
        failing.get();
        ADD_FAILURE() << "the work's error did not come back";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "页面读取失败");
    }
}

// More pieces than there are helper threads all run, each once; a piece may
// use what its caller holds, since leaving the scope waits for it.
TEST(HelperThreads, EveryPieceRunsOnceAndIsWaitedForAtTheEndOfItsScope) {
    std::atomic<int> runs{0};
    std::vector<int> seen(64, 0);
    {
        std::vector<TAsideResult<void>> pieces;
        for (int i = 0; i < 64; ++i)
            pieces.push_back(RunAside([&runs, &seen, i] {
                QThread::msleep(2);
                seen[static_cast<size_t>(i)] += 1;
                ++runs;
            }));
    }
    EXPECT_EQ(runs.load(), 64);
    EXPECT_EQ(seen, std::vector<int>(64, 1));
}

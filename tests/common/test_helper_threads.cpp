// Work run aside on the kept helper threads: results and errors come back,
// every piece runs once, a result that goes out of scope waits for its work,
// and a caller never waits for a helper that has not started its piece.
#include "helper_threads.h"

#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

TEST(HelperThreads, ResultsAndErrorsComeBack) {
    TAsideResult<int> sum = RunAside([] { return 20 + 22; });
    TAsideResult<int> failing = RunAside([]() -> int { throw std::runtime_error("页面读取失败"); });
    EXPECT_EQ(sum.get(), 42);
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

// With every helper busy, the caller that asks for a result runs the piece
// itself at once; the helper that comes to it later leaves it alone.
TEST(HelperThreads, APieceNoHelperHasTakenRunsOnTheCallerThatNeedsIt) {
    std::mutex lock;
    std::condition_variable changed;
    int started = 0;
    bool released = false;
    std::vector<TAsideResult<void>> busy;
    for (int i = 0; i < HelperThreadLimit(); ++i)
        busy.push_back(RunAside([&] {
            std::unique_lock<std::mutex> l(lock);
            ++started;
            changed.notify_all();
            changed.wait(l, [&] { return released; });
        }));
    {
        std::unique_lock<std::mutex> l(lock);
        ASSERT_TRUE(changed.wait_for(l, std::chrono::seconds(10),
                                     [&] { return started == HelperThreadLimit(); }));
    }
    const auto release = [&] {
        {
            std::lock_guard<std::mutex> l(lock);
            released = true;
        }
        changed.notify_all();
    };
    // Should the caller wait for a helper after all, the helpers are freed
    // after a while, and the piece then runs on one of them.
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> l(lock);
        if (!changed.wait_for(l, std::chrono::seconds(2), [&] { return released; })) {
            l.unlock();
            release();
        }
    });
    std::atomic<int> runs{0};
    TAsideResult<Qt::HANDLE> where = RunAside([&runs] {
        ++runs;
        return QThread::currentThreadId();
    });
    EXPECT_EQ(where.get(), QThread::currentThreadId());
    release();
    watchdog.join();
    for (TAsideResult<void>& b : busy)
        b.get();
    // Time for a freed helper to come to the piece and leave it alone.
    QThread::msleep(50);
    EXPECT_EQ(runs.load(), 1);
}

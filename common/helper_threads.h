// Work done beside the caller on the program's kept helper threads. A new
// thread for every piece (as std::async makes one) waits behind every
// running program for its first turn on a busy machine, often longer than
// the piece itself; a kept thread that sleeps between pieces is woken at
// once. The threads stay for a few minutes after their last piece.
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <type_traits>
#include <utility>

// Hands Job to a kept helper thread.
void StartOnHelperThread(std::function<void()> Job);

// The result of a piece of work run aside. Like a future of std::async, it
// waits for the work when it goes out of scope unfinished, so the work may
// use what its caller holds.
template <typename R> class TAsideResult {
  public:
    explicit TAsideResult(std::future<R> Future) : FFuture(std::move(Future)) {}
    TAsideResult(TAsideResult&&) noexcept = default;
    TAsideResult& operator=(TAsideResult&& Other) noexcept {
        if (this != &Other) {
            Wait();
            FFuture = std::move(Other.FFuture);
        }
        return *this;
    }
    TAsideResult(const TAsideResult&) = delete;
    TAsideResult& operator=(const TAsideResult&) = delete;
    ~TAsideResult() { Wait(); }

    // The work's result, or what it raised.
    R get() { return FFuture.get(); }
    // Waits until the work has ended, whatever its outcome.
    void Wait() {
        if (FFuture.valid())
            FFuture.wait();
    }

  private:
    std::future<R> FFuture;
};

// Runs Fn on a kept helper thread; its result (or what it raises) comes
// back through the answer.
template <typename F> auto RunAside(F&& Fn) {
    using R = std::invoke_result_t<std::decay_t<F>&>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(Fn));
    TAsideResult<R> result(task->get_future());
    StartOnHelperThread([task] { (*task)(); });
    return result;
}

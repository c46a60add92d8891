// Work done beside the caller on the program's kept helper threads. A new
// thread for every piece (as std::async makes one) waits behind every
// running program for its first turn on a busy machine, often longer than
// the piece itself; a kept thread that sleeps between pieces is usually
// woken at once. Not always: a helper's first turn can still come late, so
// a caller that needs the result of a piece no helper has started yet runs
// the piece itself instead of waiting for one. The threads stay for a few
// minutes after their last piece.
#pragma once

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>
#include <utility>

// Hands Job to a kept helper thread.
void StartOnHelperThread(std::function<void()> Job);
// How many helper threads run at most at once.
int HelperThreadLimit();

namespace aside_detail {

// A piece of work that runs once: on the helper thread that takes it first,
// or on the caller that asks for its result before any helper took it.
template <typename R> struct TPiece {
    template <typename F> explicit TPiece(F&& Fn) : Task(std::forward<F>(Fn)) {}
    void RunUnlessTaken() {
        if (!Taken.exchange(true))
            Task();
    }
    std::atomic<bool> Taken{false};
    std::packaged_task<R()> Task;
};

} // namespace aside_detail

// The result of a piece of work run aside. Like a future of std::async, it
// waits for the work when it goes out of scope unfinished, so the work may
// use what its caller holds.
template <typename R> class TAsideResult {
  public:
    explicit TAsideResult(std::shared_ptr<aside_detail::TPiece<R>> Piece)
        : FPiece(std::move(Piece)), FFuture(FPiece->Task.get_future()) {}
    TAsideResult(TAsideResult&&) noexcept = default;
    TAsideResult& operator=(TAsideResult&& Other) noexcept {
        if (this != &Other) {
            Wait();
            FPiece = std::move(Other.FPiece);
            FFuture = std::move(Other.FFuture);
        }
        return *this;
    }
    TAsideResult(const TAsideResult&) = delete;
    TAsideResult& operator=(const TAsideResult&) = delete;
    ~TAsideResult() { Wait(); }

    // The work's result, or what it raised; run here when no helper has
    // taken it yet.
    R get() {
        if (FPiece)
            FPiece->RunUnlessTaken();
        return FFuture.get();
    }
    // Waits until the work has ended, whatever its outcome (running it here
    // when no helper has taken it yet).
    void Wait() {
        if (!FFuture.valid())
            return;
        if (FPiece)
            FPiece->RunUnlessTaken();
        FFuture.wait();
    }

  private:
    std::shared_ptr<aside_detail::TPiece<R>> FPiece;
    std::future<R> FFuture;
};

// Runs Fn on a kept helper thread (or on the caller, when it asks for the
// result before a helper has taken the work); its result, or what it
// raises, comes back through the answer.
template <typename F> auto RunAside(F&& Fn) {
    using R = std::invoke_result_t<std::decay_t<F>&>;
    auto piece = std::make_shared<aside_detail::TPiece<R>>(std::forward<F>(Fn));
    TAsideResult<R> result(piece);
    StartOnHelperThread([piece] { piece->RunUnlessTaken(); });
    return result;
}

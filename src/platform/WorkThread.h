#pragma once
// File work on a thread of its own, for a runner: the work's stop flag and
// progress, handed over between the two threads, and what the work threw.
// The runner's own thread waits in its event loop (or plainly) and is woken
// by `wake` whenever there is news.

#include "platform/Runner.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace platform {

class WorkThread : private Work {
public:
    WorkThread() = default;
    WorkThread(const WorkThread&) = delete;
    WorkThread& operator=(const WorkThread&) = delete;
    // Waits for a work still running.
    ~WorkThread();

    // Starts `work`. `wake` is called on the work's thread after each new
    // percentage and once at the end.
    void Start(std::function<void(Work&)> work, std::function<void()> wake);

    void RequestStop() { stop_ = true; }
    bool Done() const { return done_; }
    // A percentage not taken yet.
    std::optional<int> TakePercent();
    // Waits for the end, and throws what the work threw.
    void Finish();

private:
    bool StopRequested() const override { return stop_; }
    void SetPercent(int percent) override;

    std::thread thread_;
    std::function<void()> wake_;
    std::atomic<bool> stop_ = false;
    std::atomic<bool> done_ = false;
    std::atomic<int> percent_ = -1;
    std::atomic<int> lastPercent_ = -1;
    std::exception_ptr error_;
};

// For tests: a work can be held at its start, so that a test sees the
// window answer while a phase is under way, whatever the machine's speed.
class WorkHold {
public:
    // The nth work to start from now on (from 1) waits at its start, or
    // `midWay` at its first progress above 0 %, until Release().
    static void HoldAt(int nth, bool midWay = false);
    // A work waits there now.
    static bool Held();
    // Lets it go on, and holds no more.
    static void Release();

    // Each work's start passes here, and each of its progresses.
    static void Arrive();
    static void Progressed(int percent);
};

} // namespace platform

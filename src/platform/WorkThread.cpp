/*
 * Runs a work on its own thread and hands its progress, end and exception to the thread that
 * started it. Atomics carry the percentage and the flags, and wake_ tells the other side to look
 * at them. No lock guards error_, so Finish joins the thread before reading it. WorkHold can pause
 * a work at its start or first progress, through state shared under holdMutex.
 */
#include "platform/WorkThread.h"

#include <condition_variable>
#include <mutex>

namespace platform {

void Work::ThrowIfStopped() const {
    if (StopRequested())
        throw WorkStopped();
}

WorkThread::~WorkThread() {
    if (thread_.joinable())
        thread_.join();
}

void WorkThread::Start(std::function<void(Work&)> work, std::function<void()> wake) {
    // Must be set before the thread starts, since the work may call it at once.
    wake_ = std::move(wake);
    thread_ = std::thread([this, work = std::move(work)] {
        try {
            WorkHold::Arrive();
            work(*this);
        } catch (...) {
            error_ = std::current_exception();
        }
        // Set after error_ and before wake_, so that the woken thread finds Done() true.
        done_ = true;
        wake_();
    });
}

void WorkThread::SetPercent(int percent) {
    WorkHold::Progressed(percent);
    // Only news wakes the other thread.
    if (lastPercent_.exchange(percent) == percent)
        return;
    percent_ = percent;
    wake_();
}

std::optional<int> WorkThread::TakePercent() {
    // Taking leaves -1, so a percentage is reported once; of several since the last call only the
    // newest is seen.
    const int percent = percent_.exchange(-1);
    return percent < 0 ? std::nullopt : std::optional<int>(percent);
}

void WorkThread::Finish() {
    if (thread_.joinable())
        thread_.join();
    if (error_)
        std::rethrow_exception(error_);
}

namespace {

std::mutex holdMutex;
std::condition_variable holdReleased;
int worksToHold = 0; // 0: none held
bool holdMidWay = false;
bool holding = false;
// The held work's thread, when it is to wait once some of it is done.
thread_local bool waitAtProgress = false;

void WaitHere(std::unique_lock<std::mutex>& lock) {
    holding = true;
    // Waiting lets go of holdMutex, which Held and Release need.
    holdReleased.wait(lock, [] { return !holding; });
}

} // namespace

void WorkHold::HoldAt(int nth, bool midWay) {
    const std::lock_guard lock(holdMutex);
    worksToHold = nth;
    holdMidWay = midWay;
}

bool WorkHold::Held() {
    const std::lock_guard lock(holdMutex);
    return holding;
}

void WorkHold::Release() {
    const std::lock_guard lock(holdMutex);
    worksToHold = 0;
    holdMidWay = false;
    holding = false;
    holdReleased.notify_all();
}

void WorkHold::Arrive() {
    std::unique_lock lock(holdMutex);
    waitAtProgress = false;
    // HoldAt(2): the first work lowers the count to 1 and passes, the second lowers it to 0 and is
    // held, later ones find 0 and pass.
    if (worksToHold == 0 || --worksToHold > 0)
        return;
    if (holdMidWay)
        waitAtProgress = true;
    else
        WaitHere(lock);
}

void WorkHold::Progressed(int percent) {
    if (!waitAtProgress || percent <= 0)
        return;
    waitAtProgress = false;
    std::unique_lock lock(holdMutex);
    WaitHere(lock);
}

} // namespace platform

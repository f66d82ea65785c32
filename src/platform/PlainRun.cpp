/*
 * Lets a caller without an event loop sleep until the work thread has news, then passes
 * percentages on from the calling thread.
 */
#include "platform/PlainRun.h"

#include <condition_variable>
#include <mutex>

namespace platform {

void RunWorkPlainly(WorkThread& thread, const std::function<void(Work&)>& work,
                    const PercentSink& onPercent) {
    std::mutex mutex;
    std::condition_variable news;
    bool woken = false;
    thread.Start(work, [&] {
        const std::lock_guard lock(mutex);
        woken = true;
        news.notify_one();
    });
    while (!thread.Done()) {
        std::unique_lock lock(mutex);
        // The flag keeps news that came before the wait began, which the notification alone would
        // lose.
        news.wait(lock, [&] { return woken; });
        woken = false;
        // Unlocked before the sink runs, so that a slow one does not hold up the worker's next
        // notice.
        lock.unlock();
        if (const auto percent = thread.TakePercent(); percent && onPercent)
            onPercent(*percent);
    }
    thread.Finish();
}

} // namespace platform

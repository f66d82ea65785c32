/*
 * Hooks into the form's whileChildRuns and starts a watcher thread for each child, which kills the
 * child unless it is told to stop within the limit. The form must outlive the guard, whose
 * destructor clears the hook before it ends the last watcher.
 */
#include "HangGuard.h"

#ifndef _WIN32
#include <signal.h>
#endif

namespace kit {

HangGuard::HangGuard(FakeForm& form, std::chrono::seconds limit) : form_(form), limit_(limit) {
    form_.whileChildRuns = [this](long processId) { Watch(processId); };
}

HangGuard::~HangGuard() {
    form_.whileChildRuns = {};
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ended_.notify_all();
    if (watcher_.joinable())
        watcher_.join();
}

bool HangGuard::fired() const {
    const std::lock_guard lock(mutex_);
    return fired_;
}

void HangGuard::Watch(long processId) {
    if (processId <= 0)
        return;
    // One child at a time: the watch of the one before has ended with it.
    if (watcher_.joinable()) {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        ended_.notify_all();
        watcher_.join();
        // Needs no lock, as the only other thread using it was just joined. Left true, it would
        // end the next watch at once.
        stopping_ = false;
    }
    watcher_ = std::thread([this, processId] {
        std::unique_lock lock(mutex_);
        // False only when the limit passed without a stop.
        if (!ended_.wait_for(lock, limit_, [this] { return stopping_; })) {
            fired_ = true;
#ifndef _WIN32
            ::kill(static_cast<pid_t>(processId), SIGKILL);
#endif
        }
    });
}

} // namespace kit

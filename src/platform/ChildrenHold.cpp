#include "platform/ChildrenHold.h"

#include <mutex>
#include <thread>

namespace platform {

namespace {

std::mutex sharedMutex;
std::vector<std::intptr_t> shared;

// Short against the time a child takes to die, long against a look at a lock.
constexpr std::chrono::milliseconds kRetryPause{20};

} // namespace

void ShareWithChildren(std::intptr_t handle) {
    const std::lock_guard lock(sharedMutex);
    shared.push_back(handle);
}

void StopSharingWithChildren(std::intptr_t handle) noexcept {
    const std::lock_guard lock(sharedMutex);
    std::erase(shared, handle);
}

std::vector<std::intptr_t> SharedWithChildren() {
    const std::lock_guard lock(sharedMutex);
    return shared;
}

bool RetryUntil(std::chrono::steady_clock::time_point deadline,
                const std::function<bool()>& attempt) {
    for (;;) {
        if (attempt())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(kRetryPause);
    }
}

} // namespace platform

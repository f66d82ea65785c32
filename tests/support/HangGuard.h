#pragma once
// Ends a child of the fake form that outlives its time, so that a run that
// would hang fails its test instead of stalling the suite. It ends the child
// on Linux; on Windows it only tells, and the test's time limit in CTest ends
// the hang.

#include "FakeForm.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kit {

class HangGuard {
public:
    HangGuard(FakeForm& form, std::chrono::seconds limit);
    ~HangGuard();
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

    bool fired() const;

private:
    void Watch(long processId);

    FakeForm& form_;
    std::chrono::seconds limit_;
    mutable std::mutex mutex_;
    std::condition_variable ended_;
    bool stopping_ = false;
    bool fired_ = false;
    std::thread watcher_;
};

} // namespace kit

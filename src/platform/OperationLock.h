#pragma once
// One backup or restore at a time across every copy of the program that
// this user runs: a lock on a file in the state folder (StateFolder.h),
// which the system lets go when the process ends, killed included.
//  Linux:   flock on <state>/operation.lock, removed on release.
//  Windows: <state>\operation.lock open without sharing, deleted on close.
// The state folder, and what of its parents was missing, are made for it
// and removed again when left empty. Every child started while it is held
// holds it too (ChildrenHold.h).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

class OperationLock {
public:
    // Nothing when another copy holds it. Fails closed: when the state
    // folder cannot be used, or there is none (no home), nothing would keep
    // another copy out, and FileOpError (FileOps.h) says why.
    static std::optional<OperationLock> TryTake();

    OperationLock(OperationLock&& other) noexcept;
    OperationLock& operator=(OperationLock&&) = delete;
    ~OperationLock();

private:
    OperationLock(std::intptr_t handle, std::vector<std::filesystem::path> made)
        : handle_(handle), made_(std::move(made)) {}
    std::intptr_t handle_;
    std::vector<std::filesystem::path> made_; // innermost first
};

} // namespace platform

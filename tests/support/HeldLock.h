#pragma once
// A file locked by another process the way a running Firefox locks its
// profile: on Linux a whole-file fcntl write lock held by a child process (a
// process never sees its own locks), on Windows the file kept open without
// sharing by corvane-holder.exe, which must lie beside the test program.

#include <filesystem>
#include <memory>

namespace kit {

// The file through which Firefox marks a profile folder as in use.
std::filesystem::path ProfileLockFile(const std::filesystem::path& profile);

class HeldLock {
public:
    // Throws std::runtime_error when the lock cannot be taken.
    explicit HeldLock(const std::filesystem::path& file);
    ~HeldLock();
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

private:
    struct Holder;
    std::unique_ptr<Holder> holder_;
};

} // namespace kit

#pragma once
// A point through which every change passes where data is at stake: each
// change the restore makes to the disk (a folder made, an entry moved, a
// mode changed, a journal written or synced, something removed), the
// backup's last rename, each file of the copy taken while Firefox runs, and
// each step of the schedule's set-up; so that a test can fail any one of
// them in turn: "at the Nth change, fail with this error", or "at the Nth change,
// end the process at once", as a full disk or a killed program would. Unset,
// passing it costs one load of a flag. It is set while no change is under
// way; the changes may then come from another thread, one at a time.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace platform {

class FailurePoint {
public:
    // The exit code of a process ended at the point.
    static constexpr int kExitCode = 86;

    // Changes are counted from the first of the next three calls after
    // Clear(), or after the program's start.

    // Counts changes; nothing fails.
    static void Count() noexcept;
    // The nth change (from 1) throws FileOpError with `error` instead of
    // happening. Only that one: what follows, such as taking the changes
    // back, goes through.
    static void FailAt(std::uint64_t nth, std::error_code error) noexcept;
    // The nth change and every one after it throw: a disk that stays full,
    // or a device gone, for the taking back as well.
    static void FailFrom(std::uint64_t nth, std::error_code error) noexcept;
    // The process ends at the nth change, before it happens.
    static void EndProcessAt(std::uint64_t nth) noexcept;
    // Stops counting, failing and ending.
    static void Clear() noexcept;

    // The changes passed since counting began.
    static std::uint64_t Changes() noexcept;
    // The error was thrown.
    static bool Failed() noexcept;

    // Before each change of `what` (as FileOpError::About words it) `path`.
    static void Pass(std::string_view what, const std::filesystem::path& path) {
        if (counting_.load(std::memory_order_acquire))
            Arrive(what, path);
    }
    // The same for code that returns its errors: the error instead of a throw.
    static std::error_code PassQuietly(std::string_view what,
                                       const std::filesystem::path& path) noexcept;

private:
    static void Arrive(std::string_view what, const std::filesystem::path& path);

    static inline std::atomic<bool> counting_{false};
};

} // namespace platform

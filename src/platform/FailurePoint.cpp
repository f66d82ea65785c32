/*
 * Numbers each change as it arrives and compares it with the numbers a test has set, then lets it
 * go on, throws in its place or ends the process. The settings are plain, unlocked data, so
 * changes must come one at a time.
 */
#include "platform/FailurePoint.h"

#include "platform/FileOps.h"

#include <cstdlib>

namespace platform {

namespace {

// Changes are numbered from 1, so 0 in failAt or endAt matches none.
struct Settings {
    std::uint64_t changes = 0;
    std::uint64_t failAt = 0;
    std::error_code error;
    bool failFurther = false;
    bool failed = false;
    std::uint64_t endAt = 0;
};

Settings settings;

} // namespace

void FailurePoint::Count() noexcept {
    counting_ = true;
}

void FailurePoint::FailAt(std::uint64_t nth, std::error_code error) noexcept {
    settings.failAt = nth;
    settings.error = error;
    // Comes last: storing the flag publishes both values to a thread whose Pass loads it.
    Count();
}

void FailurePoint::FailFrom(std::uint64_t nth, std::error_code error) noexcept {
    FailAt(nth, error);
    settings.failFurther = true;
}

void FailurePoint::EndProcessAt(std::uint64_t nth) noexcept {
    settings.endAt = nth;
    Count();
}

void FailurePoint::Clear() noexcept {
    counting_ = false;
    settings = {};
}

std::uint64_t FailurePoint::Changes() noexcept {
    return settings.changes;
}

bool FailurePoint::Failed() noexcept {
    return settings.failed;
}

std::error_code FailurePoint::PassQuietly(std::string_view what,
                                          const std::filesystem::path& path) noexcept {
    try {
        Pass(what, path);
    } catch (const FileOpError& error) {
        return error.Code();
    } catch (...) {
        return std::make_error_code(std::errc::not_enough_memory);
    }
    return {};
}

void FailurePoint::Arrive(std::string_view what, const std::filesystem::path& path) {
    const std::uint64_t change = ++settings.changes;
    if (change == settings.endAt)
        std::_Exit(kExitCode); // as a kill would: no destructors, no buffers flushed
    // With FailFrom(3), changes 1 and 2 pass, 3 and 4 throw; with FailAt(3), 4 passes again.
    if (change == settings.failAt ||
        (settings.failFurther && settings.failAt != 0 && change > settings.failAt)) {
        settings.failed = true;
        throw FileOpError::About(what, path, settings.error);
    }
}

} // namespace platform

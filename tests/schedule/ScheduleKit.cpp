/*
 * Prepares the surroundings of the daily backup's tests and drives its set-up through failures
 * made on purpose. A FixtureSandbox has to stand before a program is run or the set-up called,
 * since it changes this process's environment, which child programs inherit.
 */
#include "ScheduleKit.h"

#include "FileTree.h"
#include "platform/FailurePoint.h"
#include "platform/Utf8.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

namespace kit {

std::filesystem::path Program() {
    return BuiltProgramFolder() / "corvane-tool";
}

std::string Utf8(const std::u16string& text) {
    return platform::EncodeUtf8(text);
}

// Either variable would lead away from the sandbox's home, where LogLines looks. The result of
// unpacking is kept for the test to assert, as a constructor cannot use ASSERT.
FixtureSandbox::FixtureSandbox() {
    ::unsetenv("XDG_STATE_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
    fixture = UnpackFixture();
}

std::vector<std::string> LogLines(const Sandbox& sandbox) {
    const std::string log = Contents(sandbox.home / ".local/state/corvane-tool/schedule.log");
    std::vector<std::string> lines;
    // Text after the last newline is left out: "a\nb" gives only "a".
    for (std::size_t start = 0, end; (end = log.find('\n', start)) != std::string::npos;
         start = end + 1)
        lines.push_back(log.substr(start, end - start));
    return lines;
}

schedule::ScheduleSettings SetUpSettings(const std::filesystem::path& folder,
                                         const std::optional<std::u16string>& password) {
    return {folder.u16string(), 2, {}, password};
}

std::uint64_t FailEachStep(const schedule::ScheduleSettings& settings,
                           const std::function<void(std::uint64_t)>& unchanged) {
    std::uint64_t step = 1;
    // With five changes, steps 1 to 5 fail and 6, never reached, goes through and is returned. The
    // bound ends a set-up that keeps failing, with 50.
    for (; step < 50; ++step) {
        platform::FailurePoint::FailAt(step, std::make_error_code(std::errc::io_error));
        const schedule::ScheduleResult result = schedule::TurnScheduleOn(settings);
        const bool failed = platform::FailurePoint::Failed();
        // Cleared before `unchanged` runs, so that the test's own checks are not made to fail.
        platform::FailurePoint::Clear();
        if (!failed) {
            EXPECT_TRUE(result.done) << "step " << step << ": " << Utf8(result.text);
            break;
        }
        EXPECT_FALSE(result.done) << "step " << step;
        unchanged(step);
    }
    return step;
}

} // namespace kit

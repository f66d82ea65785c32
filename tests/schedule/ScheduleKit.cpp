#include "ScheduleKit.h"

#include "FileTree.h"
#include "platform/FailurePoint.h"
#include "platform/Utf8.h"
#include "schedule/Schedule.h"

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

FixtureSandbox::FixtureSandbox() {
    ::unsetenv("XDG_STATE_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
    fixture = UnpackFixture();
}

std::vector<std::string> LogLines(const Sandbox& sandbox) {
    const std::string log = Contents(sandbox.home / ".local/state/corvane-tool/schedule.log");
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = log.find('\n', start)) != std::string::npos;
         start = end + 1)
        lines.push_back(log.substr(start, end - start));
    return lines;
}

cli::Command SetUpCommand(const std::filesystem::path& folder, bool password) {
    std::vector<std::u16string> arguments{u"schedule",        u"--daily", u"--to",
                                          folder.u16string(), u"--keep",  u"2"};
    if (password)
        arguments.push_back(u"--password");
    return std::get<cli::Command>(cli::ParseCommandLine(arguments));
}

std::uint64_t FailEachStep(const cli::Command& command, const std::u16string& password,
                           const std::function<void(std::uint64_t)>& unchanged) {
    std::FILE* sink = std::tmpfile();
    cli::ConsoleOutput output(sink ? sink : stderr, false);
    std::uint64_t step = 1;
    for (; step < 50; ++step) {
        platform::FailurePoint::FailAt(step, std::make_error_code(std::errc::io_error));
        const int exitCode = schedule::TurnScheduleOn(command, password, output);
        const bool failed = platform::FailurePoint::Failed();
        platform::FailurePoint::Clear();
        if (!failed) {
            EXPECT_EQ(exitCode, 0) << "step " << step;
            break;
        }
        EXPECT_EQ(exitCode, 1) << "step " << step;
        unchanged(step);
    }
    if (sink)
        std::fclose(sink);
    return step;
}

} // namespace kit

#pragma once
// What the daily backup's tests share: the program, a sandbox with the
// Firefox fixture whose state folder lies in its home, the log's lines, and
// a set-up failed at each of its steps in turn.

#include "Sandbox.h"
#include "schedule/Schedule.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kit {

std::filesystem::path Program();
std::string Utf8(const std::u16string& text);

struct FixtureSandbox : Sandbox {
    FixtureSandbox();
    bool fixture = false;
};

// The lines of the schedule's log, oldest first.
std::vector<std::string> LogLines(const Sandbox& sandbox);

// schedule --daily --to FOLDER --keep 2 [--password, `password` typed].
schedule::ScheduleSettings SetUpSettings(const std::filesystem::path& folder,
                                         const std::optional<std::u16string>& password = {});

// Runs the set-up (schedule::TurnScheduleOn, in this process) with its
// nth change failed, for n from 1 until it goes through, and calls
// `unchanged(n)` after each failure, for the test to see that nothing
// changed. Returns the step that went through.
std::uint64_t FailEachStep(const schedule::ScheduleSettings& settings,
                           const std::function<void(std::uint64_t)>& unchanged);

} // namespace kit

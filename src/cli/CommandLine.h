#pragma once
// What the command line asks for, read from its arguments. A usage error
// is told before anything is looked at or changed.

#include "flows/ItemNames.h"

#include <string>
#include <variant>
#include <vector>

namespace cli {

enum class Verb {
    Help,
    Version,
    Backup,
    Restore,
    Schedule,     // --daily: the daily backup on
    ScheduleOff,  // --off
    ScheduledRun, // what the schedule runs each day
};

struct Command {
    Verb verb = Verb::Help;
    std::u16string file;
    // The backup items left out.
    std::vector<flows::ItemKind> leftOut;
    bool passwordFromInput = false;
    bool yes = false;
    // The schedule's folder and how many of its backups it keeps.
    std::u16string folder;
    int keep = 0;
    // The scheduled run takes its password from the secret store.
    bool passwordFromStore = false;
};

struct UsageError {
    std::u16string text;
};

// `arguments` without the program's own name.
std::variant<Command, UsageError> ParseCommandLine(const std::vector<std::u16string>& arguments);

} // namespace cli

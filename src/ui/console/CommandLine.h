#pragma once
// What the command line asks for, read from its arguments. A usage error
// is told before anything is looked at or changed.

#include <string>
#include <variant>
#include <vector>

namespace ui::console {

enum class Verb { Help, Version, Backup, Restore };

struct Command {
    Verb verb = Verb::Help;
    std::u16string file;
    // The backup items left out, by their control names.
    std::vector<std::string> leftOut;
    bool passwordFromInput = false;
    bool yes = false;
};

struct UsageError {
    std::u16string text;
};

// `arguments` without the program's own name.
std::variant<Command, UsageError> ParseCommandLine(const std::vector<std::u16string>& arguments);

// The backup items' names as the window shows them, separated by commas.
std::u16string ItemNames();

} // namespace ui::console

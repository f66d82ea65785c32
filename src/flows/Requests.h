#pragma once
// What a backup or a restore is asked to do: what the page holds, or what
// the command line was given, and the two folders it works between.

#include "firefox/BackupItems.h"

#include <optional>
#include <string>
#include <vector>

namespace flows {

// What a backup does while Firefox runs: the window refuses; the command
// line backs up a snapshot of the profiles taken meanwhile.
enum class WhileFirefoxRuns { Refuse, BackUpSnapshot };

// A password as typed into its two boxes.
struct TypedPassword {
    std::u16string text;
    std::u16string again;
};

struct BackupRequest {
    std::u16string programFolder;           // where 7-Zip is, ending with the separator
    std::u16string profilesFolder;          // Firefox's profiles folder, no trailing separator
    std::u16string file;                    // as typed
    std::vector<firefox::ItemKind> leftOut; // the items left out, in the group's order
    std::optional<TypedPassword> password;  // nothing: no password asked for
    WhileFirefoxRuns whileFirefoxRuns = WhileFirefoxRuns::Refuse;
};

struct RestoreRequest {
    std::u16string programFolder;
    std::u16string profilesFolder;
    std::u16string file;                    // as typed
    std::optional<std::u16string> password; // as typed; nothing: none given
};

} // namespace flows

#pragma once
// How an argument string becomes the archiver's actual launch. The argument
// strings carry the password as a switch; passed on as it is, the password
// would stand in the process list for every local user to read for the
// whole run. So the launch takes it off the command line and hands it over
// on standard input instead:
//   a       `-p` without a value: 7-Zip reads the password as one line;
//   t, x    no `-p` at all: 7-Zip asks on its own when the archive needs one.
// `-sccUTF-8` makes the password's bytes the same whatever the locale, and
// `-bsp1` sends the percentage into the output pipe for the progress bar.
//
// The names (every token that the argument string quotes from its first
// character) go after `--`: 7-Zip takes any argument that begins with a
// hyphen for a switch, even a quoted one, so a backup file named "-sdel"
// would otherwise delete the profile after archiving it.

#include <optional>
#include <string>
#include <vector>

namespace archiver {

struct ArchiverLaunch {
    std::vector<std::u16string> arguments;
    // Written to standard input, followed by a line end, when present.
    // Without it standard input is closed at once, so that 7-Zip never
    // waits for a password that nobody will type.
    std::optional<std::u16string> password;

    bool operator==(const ArchiverLaunch&) const = default;
};

ArchiverLaunch PlanLaunch(const std::u16string& argumentString);

} // namespace archiver

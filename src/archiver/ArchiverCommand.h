#pragma once
// A 7-Zip command as data: what to do, to which archive, with which names,
// exclusions and password. ArgumentsOf turns it into the argument vector in
// this one place; nothing is joined into one string and split again.
//
// The password never stands on the command line, where every local user
// could read it for the whole run: it goes to standard input (InputOf).
// `a` gets a bare `-p`, on which 7-Zip reads it as one line; `l` and `x`
// get none and ask on their own when the archive needs one. Without a
// password standard input is closed at once, so 7-Zip never waits for one.
//
// Every name goes after `--`: 7-Zip takes any argument that begins with a
// hyphen for a switch, so a backup file named "-sdel" would otherwise
// delete the profile after archiving it. `-sccUTF-8` makes the password's
// bytes and the messages the same whatever the locale, and `-bsp1` sends
// the percentage into the output for the progress bar.

#include <optional>
#include <string>
#include <vector>

namespace archiver {

enum class Verb {
    // a -t7z -mhe=on -r [-xr!PATTERN...] [-xr-!PATH...] [-p] -- ARCHIVE SOURCE...
    // Always a 7z archive, whatever the name's ending, with the names
    // encrypted too when there is a password.
    Add,
    // l -slt -t7z -spd -- ARCHIVE: the technical listing; -spd takes the
    // name literally, so a "*" in it is no wildcard.
    List,
    // x -t7z -spd -y -oFOLDER -- ARCHIVE
    Extract,
};

struct ArchiverCommand {
    Verb verb = Verb::Add;
    std::u16string archive;
    std::vector<std::u16string> sources;    // Add: what goes in
    std::u16string outputFolder;            // Extract: where it goes
    std::vector<std::u16string> exclusions; // Add: name patterns left out at every depth
    // Add: entries left out at one place alone, by their paths inside the
    // archive (-xr-!PATH). A "*" or "?" in a path still matches as a wildcard.
    std::vector<std::u16string> placedExclusions;
    std::optional<std::u16string> password;
    // Add to an archive that exists already: with encrypted names 7-Zip
    // asks for the password to open it as well.
    bool addsToExisting = false;

    bool operator==(const ArchiverCommand&) const = default;

    static ArchiverCommand Add(const std::u16string& archive, std::vector<std::u16string> sources,
                               std::vector<std::u16string> exclusions,
                               const std::optional<std::u16string>& password);
    static ArchiverCommand List(const std::u16string& archive,
                                const std::optional<std::u16string>& password);
    static ArchiverCommand Extract(const std::u16string& archive,
                                   const std::u16string& outputFolder,
                                   const std::optional<std::u16string>& password);
};

// Everything the archiver is given after its own name.
std::vector<std::u16string> ArgumentsOf(const ArchiverCommand& command);

// What the archiver reads from standard input: the password, once for each
// time it asks, as UTF-8 lines; empty without one.
std::string InputOf(const ArchiverCommand& command);

} // namespace archiver

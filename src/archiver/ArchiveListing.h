#pragma once
// What 7-Zip says about a backup file before and while it is restored: the
// entries of its technical listing (`l -slt`), and why a listing or an
// extract run failed, read from 7-Zip's exit code and its own messages.
// Output is the runner's: standard output and standard error together, UTF-8
// (`-sccUTF-8`), progress redrawn with backspaces (`-bsp1`).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace archiver {

struct ArchiveEntry {
    std::u16string path; // as 7-Zip prints it; broken UTF-8 becomes U+FFFD
    bool folder = false;
    // Known only from a Unix mode in the attributes (archives made on Linux).
    bool symlink = false;
    std::uint64_t size = 0;
};

struct ArchiveListing {
    std::vector<ArchiveEntry> entries;
    std::uint64_t unpackedSize = 0; // the sum of the entries' sizes
    // Some entry's content is encrypted: extracting it needs the password.
    bool encrypted = false;
};

// The entries of a successful listing of one 7z archive; nothing when the
// output is not that (a failed run, or more than one archive listed).
std::optional<ArchiveListing> ParseListing(int exitCode, std::string_view output);

enum class FailureCause {
    Unknown,
    WrongPassword,
    PasswordNeeded, // encrypted, and no password given
    NotABackup,     // not a 7z archive at all
    Damaged,        // a 7z archive cut short or with broken data
    UnsafeLink,     // 7-Zip refused a link that climbs out of the output folder
    NoSpace,
    FileTooLarge, // larger than the file system takes (FAT's 4 GiB) or a size limit
    NoPermission,
};

// Why a listing or extract run ended with this exit code and output.
// Unknown for a run that succeeded or whose messages name no known cause.
FailureCause CauseOf(int exitCode, std::string_view output);

// A name that would place an entry outside the folder it is extracted into:
// empty, absolute, with a drive or a `..` component. Both separators count,
// as 7-Zip for Windows writes `\`.
bool IsUnsafeEntryPath(const std::u16string& path);

} // namespace archiver

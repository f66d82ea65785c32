#include "archiver/ArchiveListing.h"

#include "platform/Utf8.h"

#include <algorithm>
#include <limits>

namespace archiver {

namespace {

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

bool ContainsAny(std::string_view text, std::initializer_list<std::string_view> parts) {
    return std::any_of(parts.begin(), parts.end(),
                       [text](std::string_view part) { return Contains(text, part); });
}

// The next line of `text`, taken off its front, without its line end.
std::string_view TakeLine(std::string_view& text) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    text.remove_prefix(std::min(end + 1, text.size()));
    return line;
}

std::uint64_t ParseSize(std::string_view digits) {
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return 0;
        const unsigned digit = static_cast<unsigned>(c - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            return std::numeric_limits<std::uint64_t>::max();
        value = value * 10 + digit;
    }
    return value;
}

// "D drwxr-xr-x", "A -rw-r--r--", "A lrwxrwxrwx"; archives made on Windows
// carry the attribute letters alone.
void ReadAttributes(std::string_view value, ArchiveEntry& entry) {
    const std::size_t blank = value.find(' ');
    const std::string_view letters = value.substr(0, blank);
    const std::string_view mode =
        blank == std::string_view::npos ? std::string_view() : value.substr(blank + 1);
    entry.folder = entry.folder || Contains(letters, "D") || (!mode.empty() && mode[0] == 'd');
    entry.symlink = !mode.empty() && mode[0] == 'l';
}

} // namespace

std::optional<ArchiveListing> ParseListing(int exitCode, std::string_view output) {
    if (exitCode != 0)
        return std::nullopt;
    // The entries follow the one line of dashes; a second one would be a
    // second archive, which -spd never lets 7-Zip open. The lines are read
    // in place: a listing of many files is long.
    constexpr std::string_view kDashes = "----------";
    std::string_view rest = output;
    bool started = false;
    while (!rest.empty() && !started)
        started = TakeLine(rest) == kDashes;
    if (!started)
        return std::nullopt;

    ArchiveListing listing;
    ArchiveEntry* entry = nullptr;
    while (!rest.empty()) {
        const std::string_view line = TakeLine(rest);
        if (line == kDashes)
            return std::nullopt;
        const std::size_t equals = line.find(" = ");
        if (equals == std::string_view::npos)
            continue;
        const std::string_view key = line.substr(0, equals);
        const std::string_view value = line.substr(equals + 3);
        if (key == "Path") {
            entry = &listing.entries.emplace_back();
            entry->path = platform::DecodeUtf8(value);
        } else if (!entry) {
            continue;
        } else if (key == "Size") {
            entry->size = ParseSize(value);
        } else if (key == "Attributes") {
            ReadAttributes(value, *entry);
        } else if (key == "Folder") {
            entry->folder = entry->folder || value == "+";
        } else if (key == "Encrypted") {
            listing.encrypted = listing.encrypted || value == "+";
        }
    }
    for (const ArchiveEntry& each : listing.entries) {
        const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - listing.unpackedSize;
        listing.unpackedSize += std::min(each.size, room);
    }
    return listing;
}

FailureCause CauseOf(int exitCode, std::string_view output) {
    if (exitCode == 0)
        return FailureCause::Unknown;
    // "Cannot open encrypted archive. Wrong password?" (encrypted headers),
    // "Data Error in encrypted file. Wrong password?" (encrypted content).
    if (Contains(output, "Wrong password?"))
        return FailureCause::WrongPassword;
    // Without a password 7-Zip asks for one, finds standard input closed and
    // ends with "Break signaled", exit 255.
    if (exitCode == 255 && Contains(output, "Enter password"))
        return FailureCause::PasswordNeeded;
    // p7zip quotes errno and its text; 7-Zip for Windows the system's message.
    if (ContainsAny(output, {"errno=28 ", "No space left on device",
                             "There is not enough space on the disk"}))
        return FailureCause::NoSpace;
    if (ContainsAny(output, {"errno=27 ", "File too large"}))
        return FailureCause::FileTooLarge;
    if (ContainsAny(output, {"errno=13 ", "Permission denied", "Access is denied"}))
        return FailureCause::NoPermission;
    if (Contains(output, "Dangerous link path"))
        return FailureCause::UnsafeLink;
    // A 7z archive cut short says "Cannot open the file as [7z] archive" too,
    // followed by this reason; a file of another kind says "Is not archive".
    if (ContainsAny(output,
                    {"Unexpected end of archive", "CRC Failed", "Data Error", "Headers Error"}))
        return FailureCause::Damaged;
    if (ContainsAny(output, {"Is not archive", "Cannot open the file as [7z] archive"}))
        return FailureCause::NotABackup;
    return FailureCause::Unknown;
}

bool IsUnsafeEntryPath(const std::u16string& path) {
    if (path.empty() || path[0] == u'/' || path[0] == u'\\')
        return true;
    const char16_t first = static_cast<char16_t>(path[0] | 0x20); // ASCII lower case
    if (path.size() >= 2 && path[1] == u':' && first >= u'a' && first <= u'z')
        return true;
    std::size_t begin = 0;
    while (begin <= path.size()) {
        const std::size_t end = std::min(path.find_first_of(u"/\\", begin), path.size());
        if (path.compare(begin, end - begin, u"..") == 0)
            return true;
        begin = end + 1;
    }
    return false;
}

} // namespace archiver

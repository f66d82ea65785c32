/*
 * Orders Firefox version strings and gathers them from the INI files of profiles and installs. A
 * comparison cuts both strings at their dots and splits each part into number, letters, number and
 * rest, and the first difference decides. The gathering functions list the folders directly inside
 * a profiles folder, read each compatibility.ini, and take from it either the version itself or
 * the folder of an install whose application.ini names one. Files and folders that cannot be read
 * are passed over, so a result can be empty but no read error is reported.
 */
#include "firefox/FirefoxVersions.h"

#include "firefox/IniFile.h"
#include "platform/FirefoxInstalls.h"
#include "platform/Paths.h"
#include "platform/Utf8.h"

#include <fstream>
#include <iterator>

namespace firefox {

namespace fs = std::filesystem;

namespace {

// One part of a version: a number, letters, a number, and what follows.
struct VersionPart {
    long long number = 0;
    std::string_view letters;
    long long extra = 0;
    std::string_view rest;
};

// Takes the leading digits off `text` and returns their value, 0 when there are none, which is how
// a missing number comes to equal a written 0.
long long TakeNumber(std::string_view& text) {
    long long value = 0;
    while (!text.empty() && text.front() >= '0' && text.front() <= '9') {
        // Keeps the value from overflowing: the last digit is added to at most 999,999,999,999, so
        // it ends at 9,999,999,999,999 or below. Digits after that are still taken off the text
        // but no longer count.
        if (value < 1'000'000'000'000LL)
            value = value * 10 + (text.front() - '0');
        text.remove_prefix(1);
    }
    return value;
}

// "0b3" gives number 0, letters "b", extra 3 and an empty rest. The letters run up to the next
// digit, whatever the characters are, and both views point into the caller's text, which must
// outlive the result.
VersionPart ParsePart(std::string_view part) {
    VersionPart parsed;
    parsed.number = TakeNumber(part);
    std::size_t letters = 0;
    while (letters < part.size() && !(part[letters] >= '0' && part[letters] <= '9'))
        ++letters;
    parsed.letters = part.substr(0, letters);
    part.remove_prefix(letters);
    parsed.extra = TakeNumber(part);
    parsed.rest = part;
    return parsed;
}

// Text present sorts before text absent: "1.0b1" is older than "1.0".
int CompareLetters(std::string_view a, std::string_view b) {
    if (a.empty() != b.empty())
        return a.empty() ? 1 : -1;
    return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
}

// The numbers are compared as numbers, so "0b3" is older than "0b12", which a comparison of the
// text would get the other way round.
int ComparePart(std::string_view a, std::string_view b) {
    const VersionPart x = ParsePart(a), y = ParsePart(b);
    if (x.number != y.number)
        return x.number < y.number ? -1 : 1;
    if (const int letters = CompareLetters(x.letters, y.letters))
        return letters;
    if (x.extra != y.extra)
        return x.extra < y.extra ? -1 : 1;
    return CompareLetters(x.rest, y.rest);
}

std::string_view NextPart(std::string_view& version) {
    const std::size_t dot = std::min(version.find('.'), version.size());
    const std::string_view part = version.substr(0, dot);
    // Drops the dot together with the part. The last part has no dot, so the length is capped at
    // what is left; an exhausted version keeps giving empty parts.
    version.remove_prefix(std::min(dot + 1, version.size()));
    return part;
}

// A small file's bytes; nothing when it cannot be read.
std::optional<std::string> ReadSmallFile(const fs::path& file) {
    // Binary mode leaves the bytes as they are; ParseIni copes with CRLF itself.
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text{std::istreambuf_iterator<char>(in), {}};
    if (in.bad())
        return std::nullopt;
    return text;
}

std::vector<fs::path> FoldersIn(const fs::path& folder) {
    std::vector<fs::path> folders;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        // An error of its own, so that one entry that cannot be examined is skipped and does not
        // end the whole listing.
        std::error_code inner;
        if (it->is_directory(inner))
            folders.push_back(it->path());
    }
    return folders;
}

fs::path PathFromUtf8(const std::string& text) {
    return platform::ToPath(platform::DecodeUtf8(text, platform::BrokenUnits::Keep));
}

} // namespace

int CompareFirefoxVersions(std::string_view a, std::string_view b) {
    // Runs until both are used up, the shorter one supplying empty parts that count as 0: "1.0"
    // and "1.0.0" are the same. Each round takes one part from both, so the loop ends.
    while (!a.empty() || !b.empty()) {
        if (const int part = ComparePart(NextPart(a), NextPart(b)))
            return part;
    }
    return 0;
}

std::optional<std::string> NewestFirefoxVersion(const std::vector<std::string>& versions) {
    std::optional<std::string> newest;
    // Only a strictly newer version replaces the one held, so of several that compare as equal the
    // first is returned in its own spelling.
    for (const std::string& version : versions)
        if (!newest || CompareFirefoxVersions(version, *newest) > 0)
            newest = version;
    return newest;
}

std::optional<std::string> LastVersionIn(std::string_view compatibilityIni) {
    const std::optional<std::string> last =
        ParseIni(compatibilityIni).Get("Compatibility", "LastVersion");
    if (!last)
        return std::nullopt;
    // Without an underscore, find gives npos and the whole value is the version. A value that
    // begins with one leaves nothing and counts as no version.
    const std::string version = last->substr(0, last->find('_'));
    return version.empty() ? std::nullopt : std::optional(version);
}

std::optional<std::string> NewestProfileVersion(const fs::path& folder) {
    std::vector<std::string> versions;
    for (const fs::path& profile : FoldersIn(folder)) {
        if (const auto text = ReadSmallFile(profile / "compatibility.ini"))
            if (const auto version = LastVersionIn(*text))
                versions.push_back(*version);
    }
    return NewestFirefoxVersion(versions);
}

// The result is neither sorted nor freed of repeats: an install that is both registered and named
// by a profile can appear more than once.
std::vector<std::string> InstalledFirefoxVersions(const std::u16string& profilesFolder) {
    std::vector<std::string> versions = platform::RegisteredFirefoxVersions();
    std::vector<fs::path> installs;
    for (const std::u16string& folder : platform::FirefoxInstallFolders())
        installs.push_back(platform::ToPath(folder));
    for (const fs::path& profile : FoldersIn(platform::ToPath(profilesFolder))) {
        if (const auto text = ReadSmallFile(profile / "compatibility.ini"))
            if (const auto dir = ParseIni(*text).Get("Compatibility", "LastPlatformDir"))
                installs.push_back(PathFromUtf8(*dir));
    }
    // Folders from both sources are read alike; one that no longer holds a readable
    // application.ini adds nothing, so a stale LastPlatformDir does no harm.
    for (const fs::path& install : installs) {
        if (const auto text = ReadSmallFile(install / "application.ini"))
            if (const auto version = ParseIni(*text).Get("App", "Version"))
                versions.push_back(*version);
    }
    return versions;
}

} // namespace firefox

#pragma once
// The INI files Firefox keeps beside its profiles (profiles.ini,
// installs.ini, each profile's compatibility.ini, an install's
// application.ini), read as Firefox reads them: "[Section]" lines and
// "Key=Value" lines, comments after ";" or "#", CRLF or LF, a UTF-8
// byte-order mark ignored. Names and values stay UTF-8 bytes.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace firefox {

struct IniSection {
    std::string name;
    std::vector<std::pair<std::string, std::string>> keys; // in the file's order

    // The value of the key, nothing when the section lacks it.
    std::optional<std::string> Get(std::string_view key) const;
    // Replaces the key's value, or adds the key at the end.
    void Set(std::string_view key, std::string_view value);
    void Erase(std::string_view key);
    bool operator==(const IniSection&) const = default;
};

struct IniFile {
    std::vector<IniSection> sections; // in the file's order

    IniSection* Find(std::string_view name);
    const IniSection* Find(std::string_view name) const;
    // The value of the key in the section, nothing when either is missing.
    std::optional<std::string> Get(std::string_view section, std::string_view key) const;
};

// Never fails: a line that is neither a section nor a key is skipped, and a
// key before the first section belongs to none and is dropped. A section
// named twice is one section, as Firefox has it.
IniFile ParseIni(std::string_view text);

// "[Section]" and its "Key=Value" lines, a blank line after each section.
std::string WriteIni(const IniFile& file);

// The same sections holding the same keys and values, whatever the order.
bool SameIni(const IniFile& a, const IniFile& b);

} // namespace firefox

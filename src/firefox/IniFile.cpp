/*
 * Reads INI text into sections with their keys in order, lets them be looked up and changed, and
 * writes them back. Parsing goes line by line and adds through the same Find and Set that callers
 * use, so a repeated section or key is merged on the way in. Comments, blank lines and the blanks
 * around names and values are not kept, so writing a parsed file gives its content but not its
 * exact bytes. Comparison works on sorted copies and leaves both files as they were.
 */
#include "firefox/IniFile.h"

#include <algorithm>

namespace firefox {

namespace {

std::string_view Stripped(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Sections by name and their keys sorted: a form to compare.
std::vector<IniSection> Sorted(const IniFile& file) {
    std::vector<IniSection> sections = file.sections;
    for (IniSection& section : sections)
        std::sort(section.keys.begin(), section.keys.end());
    // Only the name decides, which gives one definite order as long as no two sections share a
    // name, as ParseIni ensures.
    std::sort(sections.begin(), sections.end(),
              [](const IniSection& a, const IniSection& b) { return a.name < b.name; });
    return sections;
}

} // namespace

std::optional<std::string> IniSection::Get(std::string_view key) const {
    for (const auto& [name, value] : keys)
        if (name == key)
            return value;
    return std::nullopt;
}

void IniSection::Set(std::string_view key, std::string_view value) {
    for (auto& [name, old] : keys) {
        if (name == key) {
            old = value;
            return;
        }
    }
    keys.emplace_back(key, value);
}

void IniSection::Erase(std::string_view key) {
    std::erase_if(keys, [key](const auto& entry) { return entry.first == key; });
}

// The pointer leads into `sections` and goes stale once a section is added or removed.
IniSection* IniFile::Find(std::string_view name) {
    for (IniSection& section : sections)
        if (section.name == name)
            return &section;
    return nullptr;
}

const IniSection* IniFile::Find(std::string_view name) const {
    // Casting const away is sound here because the other Find changes nothing, and the result is
    // const again.
    return const_cast<IniFile*>(this)->Find(name);
}

std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const {
    const IniSection* found = Find(section);
    return found ? found->Get(key) : std::nullopt;
}

IniFile ParseIni(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    IniFile file;
    // Points into file.sections, which may move when it grows; it is set anew from emplace_back at
    // that very moment, so it never dangles.
    IniSection* current = nullptr;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = Stripped(text.substr(0, end));
        // Takes the line feed along; the cap covers a last line that has none.
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            // A heading without "]" does not end the section before it, so the keys that follow
            // still go there.
            if (close == std::string_view::npos)
                continue;
            const std::string_view name = line.substr(1, close - 1);
            current = file.Find(name);
            if (!current)
                current = &file.sections.emplace_back(IniSection{std::string(name), {}});
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!current || equals == std::string_view::npos)
            continue;
        // The first "=" divides the line: "a=b=c" is key "a" with value "b=c". For a key given
        // twice the later value wins, in the earlier one's place.
        current->Set(Stripped(line.substr(0, equals)), Stripped(line.substr(equals + 1)));
    }
    return file;
}

// Nothing is escaped, so a line feed within a name or value would be read back as the start of
// another line.
std::string WriteIni(const IniFile& file) {
    std::string text;
    for (const IniSection& section : file.sections) {
        text += '[' + section.name + "]\n";
        for (const auto& [key, value] : section.keys)
            text += key + '=' + value + '\n';
        text += '\n';
    }
    return text;
}

bool SameIni(const IniFile& a, const IniFile& b) {
    return Sorted(a) == Sorted(b);
}

} // namespace firefox

/*
 * Tests text for double quotes, and rewrites a name that starts with a dash, which would read as a
 * switch.
 */
#include "operations/FileNames.h"

#include "platform/Paths.h"

namespace operations {

bool HasDoubleQuote(const std::u16string& text) {
    return text.find(u'"') != text.npos;
}

std::u16string ArchiverFileName(const std::u16string& name) {
    // The empty test comes first because front() needs at least one character.
    if (name.empty() || name.front() != u'-')
        return name;
    return std::u16string(u".") + platform::kSeparator + name;
}

} // namespace operations

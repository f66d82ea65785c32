/*
 * Checks and adapts names by their text alone, without touching the disk. The Windows check
 * reports the first fault it meets, in the order characters, ending, device name.
 */
#include "flows/FileNames.h"

#include "platform/Paths.h"

namespace flows {

bool HasDoubleQuote(const std::u16string& text) {
    return text.find(u'"') != text.npos;
}

std::u16string ArchiverFileName(const std::u16string& name) {
    if (name.empty() || name.front() != u'-')
        return name;
    return std::u16string(u".") + platform::kSeparator + name;
}

WindowsNameFault WindowsNameFaultOf(std::u16string_view name) {
    for (const char16_t c : name)
        if (c < 32 || std::u16string_view(u"<>:\"/\\|?*").find(c) != std::u16string_view::npos)
            return WindowsNameFault::Character;
    // Comes before the device test, so "NUL." is reported for its trailing dot.
    if (!name.empty() && (name.back() == u'.' || name.back() == u' '))
        return WindowsNameFault::TrailingDotOrSpace;
    // A device's name stands before the first dot, whatever follows it.
    std::u16string stem(name.substr(0, name.find(u'.')));
    while (!stem.empty() && stem.back() == u' ')
        stem.pop_back(); // "NUL .cvn" is the device too
    // ASCII letters are enough, as the device names below have no others.
    for (char16_t& c : stem)
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
    if (stem == u"CON" || stem == u"PRN" || stem == u"AUX" || stem == u"NUL")
        return WindowsNameFault::DeviceName;
    // The length must be exactly four: "com1.txt" has the stem COM1 and is refused, while COM10
    // and COM0 pass.
    if (stem.size() == 4 && (stem.starts_with(u"COM") || stem.starts_with(u"LPT")) &&
        stem[3] >= u'1' && stem[3] <= u'9')
        return WindowsNameFault::DeviceName;
    return WindowsNameFault::None;
}

} // namespace flows

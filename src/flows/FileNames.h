#pragma once
// File names on their way into the archiver's command. A name sits between
// double quotes there, and the archiver takes any argument that begins with
// "-" for a switch, quoted or not.

#include <string>
#include <string_view>

namespace flows {

// A double quote in a name or password would end its quoting in the
// argument string early and let the rest act as archiver switches.
bool HasDoubleQuote(const std::u16string& text);

// The name as the archiver is given it: a name that begins with "-" (always
// a relative one) gets "./" in front, which names the same file.
std::u16string ArchiverFileName(const std::u16string& name);

// What Windows refuses in the name of a file (the last part of a path).
enum class WindowsNameFault {
    None,
    Character,          // < > : " / \ | ? * or a control character
    TrailingDotOrSpace, // Windows drops it, and the name is not the one asked for
    DeviceName,         // CON, PRN, AUX, NUL, COM1-9, LPT1-9, with any extension
};
WindowsNameFault WindowsNameFaultOf(std::u16string_view name);

} // namespace flows

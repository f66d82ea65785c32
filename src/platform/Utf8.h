#pragma once
// UTF-8 and UTF-16. Text that is shown takes U+FFFD for what is broken; a
// name of the file system keeps its bytes instead: each byte of a broken
// UTF-8 sequence becomes the lone surrogate U+DC80 to U+DCFF, which encodes
// back to that byte, so any name a Linux file system holds survives the
// round trip through UTF-16.

#include <string>
#include <string_view>

namespace platform {

enum class BrokenUnits { Replace, Keep };

std::u16string DecodeUtf8(std::string_view bytes, BrokenUnits broken = BrokenUnits::Replace);
std::string EncodeUtf8(std::u16string_view text, BrokenUnits broken = BrokenUnits::Replace);

// Every byte belongs to a whole UTF-8 sequence of a character (none too
// long, none for a surrogate).
bool IsUtf8(std::string_view bytes);

} // namespace platform

#pragma once

#include <string>

namespace flows {

// Removes the leading and trailing characters whose code is 32 or below
// (blanks and control characters), as the program does with every file name
// and password taken from an edit box.
std::u16string Trim(const std::u16string& text);

} // namespace flows

#pragma once

#include "flows/Form.h"

#include <string>
#include <string_view>

namespace flows {

// Removes the leading and trailing characters whose code is 32 or below
// (blanks and control characters), as the program does with every file name
// and password taken from an edit box.
std::u16string Trim(const std::u16string& text);

// Trims an entered name or password in its box, where the user sees it.
void TrimInPlace(Form& form, std::string_view edit);

} // namespace flows

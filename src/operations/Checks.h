#pragma once
// The two checks that every operation makes, with the box that each shows
// when it fails: the browser guard, first, and the installation check, last.

#include "operations/Form.h"

#include <string>

namespace operations {

// Whether Firefox is open (guard::IsBrowserRunning), with every profile
// that Firefox's own list names in a profiles folder, at any depth. Shows
// nothing.
bool IsFirefoxRunning(const std::u16string& profilesPath);

// True when Firefox is open, after telling the user.
bool BrowserRunning(Form& form, const std::u16string& profilesPath);

// True when 7-Zip is installed beside the program; otherwise one error box.
bool ArchiverInstalled(Form& form, const std::u16string& appPath);

} // namespace operations

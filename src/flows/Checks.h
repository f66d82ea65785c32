#pragma once
// The checks that every operation makes, with the box that each shows when
// it fails: the browser guard, first, the installation check, and the lock
// that keeps every other copy of the program out, last.

#include "flows/Form.h"
#include "platform/OperationLock.h"

#include <optional>
#include <string>

namespace flows {

// Whether Firefox is open (firefox::IsBrowserRunning), with every profile
// that Firefox's own list names in a profiles folder, at any depth. Shows
// nothing.
bool IsFirefoxRunning(const std::u16string& profilesPath);

// True when Firefox is open, after telling the user.
bool BrowserRunning(Form& form, const std::u16string& profilesPath);

// True when 7-Zip is installed beside the program; otherwise one error box.
bool ArchiverInstalled(Form& form, const std::u16string& appPath);

// The one-at-a-time lock, or nothing after one error box, headed by
// `cannot`, that says why: another copy makes a backup or a restore, or the
// program's state folder cannot be used, so that nothing would keep one out.
std::optional<platform::OperationLock> TakeOperationLock(Form& form, const std::u16string& cannot);

} // namespace flows

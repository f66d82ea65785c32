#pragma once
// The checks that every operation makes, with the box that each shows when
// it refuses: the browser guard, first, the installation check, and the lock
// that keeps every other copy of the program out, last. Each returns the
// refusal, told, or nothing to go on.

#include "flows/FrontEnd.h"
#include "flows/Outcome.h"
#include "platform/OperationLock.h"

#include <optional>
#include <string>

namespace flows {

// Whether Firefox is open (firefox::IsBrowserRunning), with every profile
// that Firefox's own list names in a profiles folder, at any depth. Shows
// nothing.
bool IsFirefoxRunning(const std::u16string& profilesPath);

// Firefox is open.
std::optional<Outcome> BrowserRunning(FrontEnd& front, const std::u16string& profilesPath);

// 7-Zip is not installed beside the program.
std::optional<Outcome> ArchiverMissing(FrontEnd& front, const std::u16string& appPath);

// Takes the one-at-a-time lock into `alone`; else one error box, headed by
// `cannot`, that says why: another copy makes a backup or a restore, or the
// program's state folder cannot be used, so that nothing would keep one out.
std::optional<Outcome> TakeOperationLock(FrontEnd& front, const std::u16string& cannot,
                                         std::optional<platform::OperationLock>& alone);

} // namespace flows

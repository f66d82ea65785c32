#pragma once
// The daily backup's password, kept in the system's secret store (the
// Secret Service through libsecret on Linux, the user's Credential Manager
// on Windows) under the backup folder's name, so that it is never written
// to a file, a timer or task, or a command line.

#include <optional>
#include <string>

namespace ui::console {

// Nothing when it was kept; otherwise the store's reason.
std::optional<std::u16string> KeepSchedulePassword(const std::u16string& folder,
                                                   const std::u16string& password);
// The password kept for the folder; nothing when there is none. `error`
// gets the store's reason when it could not be asked.
std::optional<std::u16string> SchedulePassword(const std::u16string& folder, std::u16string& error);
// Forgets the passwords of every daily backup.
void ForgetSchedulePasswords();

} // namespace ui::console

#pragma once
// The daily backup's password, kept in the system's secret store (the
// Secret Service through libsecret on Linux, the user's Credential Manager
// on Windows) under the backup folder's name, so that it is never written
// to a file, a timer or task, or a command line.

#include <map>
#include <optional>
#include <string>
#include <variant>

namespace schedule {

// Nothing when it was kept; otherwise the store's reason.
std::optional<std::u16string> KeepSchedulePassword(const std::u16string& folder,
                                                   const std::u16string& password);

// What a scheduled run learns of its password. The store is asked without
// unlocking anything, so nothing prompts, and for a few seconds at most:
// nobody answers a scheduled run.
struct PasswordLookup {
    enum class State { Kept, None, Locked, Unreachable } state = State::None;
    std::u16string password; // Kept
    std::u16string reason;   // Unreachable: the store's own words
};
PasswordLookup SchedulePassword(const std::u16string& folder);

// The passwords kept for daily backups, by folder, for the set-up to put
// back should it fail; here the store may ask to be unlocked. The store's
// reason when it cannot tell.
using KeptPasswords = std::map<std::u16string, std::u16string>;
std::variant<KeptPasswords, std::u16string> SchedulePasswords();

// Forgets the folder's password (none: every daily backup's). Nothing when
// none is kept any more; otherwise the store's reason.
std::optional<std::u16string>
ForgetSchedulePasswords(const std::optional<std::u16string>& folder = std::nullopt);

} // namespace schedule

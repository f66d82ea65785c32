#pragma once
// Firefox's own sign that a profile is in use.

#include <string>

namespace platform {

// Another process holds the lock with which Firefox marks the profile in
// this folder as in use for as long as it runs.
//  Linux:   a POSIX record lock (fcntl) on PROFILE/.parentlock. flock would
//           not see it, and the file itself stays behind after Firefox ends.
//  Windows: PROFILE\parent.lock, which Firefox keeps open without sharing.
// A missing or unlocked lock file, or one that cannot be probed, is no sign.
bool IsProfileLocked(const std::u16string& profileFolder);

} // namespace platform

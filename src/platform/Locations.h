#pragma once
// Where the program lives and where Firefox keeps this user's profiles.

#include <string>
#include <vector>

namespace platform {

// Full path of the running program's executable file.
std::u16string ExecutablePath();

// Every folder in which this user's Firefox may keep its profiles, without a
// trailing separator, whether it exists or not; the earlier wins a tie.
//  Windows: the roaming application-data folder + "\Mozilla\Firefox\Profiles".
//  Linux:   ~/.mozilla/firefox, $XDG_CONFIG_HOME/mozilla/firefox, the snap's
//           and the Flatpak's ~/.mozilla/firefox, then the Flatpak's and the
//           snap's own XDG folders (Firefox 147 and later in a sandbox).
std::vector<std::u16string> ProfilesFolderCandidates();

// The folder to use when no candidate holds profiles yet, without a
// trailing separator. Whether it exists is the caller's business.
//  Windows: the one candidate.
//  Linux:   the first existing of the first four candidates; else the XDG
//           one, where a new Firefox would start.
std::u16string ProfilesFolder();

#ifdef _WIN32
// The path of a shell folder (a CSIDL value) for the current user, or empty
// when the shell cannot give it.
std::u16string GetSpecialFolderPath(int folder);
#endif

} // namespace platform

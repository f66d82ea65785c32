#pragma once
// Where the program lives and where Firefox keeps this user's profiles.

#include <string>

namespace platform {

// Full path of the running program's executable file.
std::u16string ExecutablePath();

// The folder in which this user's Firefox keeps its profiles, without a
// trailing separator. Whether it exists is the caller's business.
//  Windows: the roaming application-data folder + "\Mozilla\Firefox\Profiles".
//  Linux:   the first existing of ~/.mozilla/firefox, $XDG_CONFIG_HOME/mozilla/firefox,
//           the snap's and the Flatpak's folders; else the XDG one.
std::u16string ProfilesFolder();

#ifdef _WIN32
// The path of a shell folder (a CSIDL value) for the current user, or empty
// when the shell cannot give it.
std::u16string GetSpecialFolderPath(int folder);
#endif

} // namespace platform

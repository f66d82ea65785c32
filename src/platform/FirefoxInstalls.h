#pragma once
// Where Firefox is installed on this computer, as far as the system tells
// without running it, and where it keeps its list of profiles.

#include <string>
#include <vector>

namespace platform {

// Firefox keeps profiles.ini and installs.ini one folder up from the
// profiles folder, and names its profiles "Profiles/NAME" there (Windows);
// or in the profiles folder itself, naming them "NAME" (Linux).
#ifdef _WIN32
inline constexpr bool kProfileListOneFolderUp = true;
#else
inline constexpr bool kProfileListOneFolderUp = false;
#endif

// Folders that may hold an installed Firefox, each with its
// application.ini, whether they exist or not.
//  Linux:   where Debian's and other distributions' packages, the snap, the
//           Flatpak (system-wide and this user's) and Mozilla's own tarball
//           in /opt put it.
//  Windows: none; RegisteredFirefoxVersions tells instead.
std::vector<std::u16string> FirefoxInstallFolders();

// The versions ("128.5.0") of the Firefox installs the system's registry
// lists for the machine and for this user, 64-bit and 32-bit (Windows).
// Linux: none.
std::vector<std::string> RegisteredFirefoxVersions();

} // namespace platform

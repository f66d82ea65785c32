#pragma once
// Which Firefox made a backup's profiles and which Firefox is installed
// here. Each profile's compatibility.ini names the version that last used
// it, and an older Firefox refuses such a profile until it is updated, so a
// restore asks first.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace firefox {

// Below 0, 0 or above 0 as `a` is older than, the same as or newer than
// `b`, by Firefox's own rules: parts between dots compared in turn, a
// missing part counting as 0, and a part's letters ("0b3", "0a1") making it
// earlier than the same part without them.
int CompareFirefoxVersions(std::string_view a, std::string_view b);

// The newest of the versions; nothing for none.
std::optional<std::string> NewestFirefoxVersion(const std::vector<std::string>& versions);

// The version in a compatibility.ini ("153.9.0" of
// "LastVersion=153.9.0_20261202012535/20261202012535").
std::optional<std::string> LastVersionIn(std::string_view compatibilityIni);

// The newest version that last used a profile directly inside `folder`.
std::optional<std::string> NewestProfileVersion(const std::filesystem::path& folder);

// The versions of the Firefox installs known here: those the system lists
// (platform/FirefoxInstalls.h), and those the profiles in `profilesFolder`
// were last used by (compatibility.ini's LastPlatformDir), each install's
// own application.ini telling.
std::vector<std::string> InstalledFirefoxVersions(const std::u16string& profilesFolder);

} // namespace firefox

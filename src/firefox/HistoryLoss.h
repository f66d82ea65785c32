#pragma once
// A restore that would put a backup's places.sqlite without any browsing
// history (a backup made with the history left out) over a profile's
// places.sqlite that has some: the user is asked first.

#include <filesystem>
#include <string>
#include <vector>

namespace firefox {

// The profiles (their folder names) whose history the staged backup would
// replace by none. A database that cannot be read counts as no history.
std::vector<std::u16string> ProfilesLosingHistory(const std::filesystem::path& staged,
                                                  const std::filesystem::path& profilesFolder);

} // namespace firefox

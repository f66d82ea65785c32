#pragma once
// A restore that would put a backup's places.sqlite without any browsing
// history (a backup made with the history left out) over a profile's
// places.sqlite that has some: the user is asked first.

#include "operations/Form.h"

#include <filesystem>
#include <string>
#include <vector>

namespace operations {

// The profiles (their folder names) whose history the staged backup would
// replace by none. A database that cannot be read counts as no history.
std::vector<std::u16string> ProfilesLosingHistory(const std::filesystem::path& staged,
                                                  const std::filesystem::path& profilesFolder);

// Asks when some profile would lose its history, No being the default.
// False when the user did not answer Yes.
bool ConfirmHistoryLoss(Form& form, const std::vector<std::u16string>& losing);

} // namespace operations

#pragma once
// The questions the flows ask before they change anything, each in a Confirm
// box: about the profiles folder in use, profiles stored elsewhere, profiles
// from a newer Firefox, and history a restore would take away. Each returns
// true to go on.

#include "flows/Form.h"

#include <filesystem>
#include <string>
#include <vector>

namespace flows {

// Start-up, called by each window's FormCreate: chooses the profiles folder
// and shows it on both pages' progress text, where the first run's text
// takes its place. Returns it, for FProfilesPath.
std::u16string ProfilesFolderAtStart(Form& form);

// Before a backup (`restoring` false) or a restore: when another folder
// holds profiles changed within a day of those in `profilesPath`, asks in a
// Confirm box whether to go on with that folder. True to go on.
bool ConfirmProfilesFolder(Form& form, const std::u16string& profilesPath, bool restoring);

// Before a backup: when profiles are stored elsewhere, names them in a
// Confirm box. True to go on.
bool ConfirmProfilesElsewhere(Form& form, const std::u16string& profilesFolder);

// Before a restore of the profiles in `staged` into `profilesFolder`: when
// a newer Firefox made them than any installed here, asks in a Confirm box
// whose default is No. True to go on: also when the versions are not known.
bool ConfirmNewerProfiles(Form& form, const std::filesystem::path& staged,
                          const std::u16string& profilesFolder);

// Asks when some profile would lose its history, No being the default.
// False when the user did not answer Yes.
bool ConfirmHistoryLoss(Form& form, const std::vector<std::u16string>& losing);

} // namespace flows

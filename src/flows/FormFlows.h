#pragma once
// The Backup and Restore buttons as a window's handlers press them: the
// request read from the page's controls, and the flow run on the window
// through FormFront. Also the window's start: the profiles folder shown,
// and an interrupted restore finished.

#include "flows/ExclusionSwitches.h"
#include "flows/Form.h"
#include "flows/Outcome.h"
#include "flows/Requests.h"
#include "platform/Runner.h"

#include <string>

namespace flows {

Outcome BackupButtonClick(Form& form, platform::Runner& runner, const std::u16string& appPath,
                          const std::u16string& profilesPath);
Outcome RestoreButtonClick(Form& form, platform::Runner& runner, const std::u16string& appPath,
                           const std::u16string& profilesPath);

// The Backup button's press, with that choice.
Outcome RunBackup(Form& form, platform::Runner& runner, const std::u16string& appPath,
                  const std::u16string& profilesPath, WhileFirefoxRuns whileFirefoxRuns);

// What each page holds. A password only where its check box is ticked and
// not disabled.
BackupRequest BackupRequestOf(const Form& form, const std::u16string& appPath,
                              const std::u16string& profilesPath);
RestoreRequest RestoreRequestOf(const Form& form, const std::u16string& appPath,
                                const std::u16string& profilesPath);

// The unticked backup items' patterns, in the group's order.
ExclusionSwitches BuildExclusionSwitches(const Form& form);

// Start-up, called by each window's FormCreate: chooses the profiles folder
// and shows it on both pages' progress text, where the first run's text
// takes its place. Returns it, for FProfilesPath.
std::u16string ProfilesFolderAtStart(Form& form);

// FinishInterruptedRestore (RestoreOperation.h) in the window's boxes.
void FinishInterruptedRestore(Form& form, const std::u16string& profilesPath);

} // namespace flows

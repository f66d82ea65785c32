#pragma once
// The Backup button: every check in its order, the lock, the run and the
// unlock.

#include "flows/ExclusionSwitches.h"
#include "flows/Form.h"
#include "flows/PasswordRules.h"
#include "platform/Runner.h"

#include <optional>
#include <string>

namespace flows {

void BackupButtonClick(Form& form, platform::Runner& runner, const std::u16string& appPath,
                       const std::u16string& profilesPath);

// What a backup does while Firefox runs: the window refuses; the command
// line backs up a snapshot of the profiles taken meanwhile.
enum class WhileFirefoxRuns { Refuse, BackUpSnapshot };

// The Backup button's flow, with that choice.
void RunBackup(Form& form, platform::Runner& runner, const std::u16string& appPath,
               const std::u16string& profilesPath, WhileFirefoxRuns whileFirefoxRuns);

// The unticked backup items' patterns, in the group's order.
ExclusionSwitches BuildExclusionSwitches(const Form& form);

// The password switch (none without a password), or nothing after the
// refusal's box.
std::optional<PasswordSwitch> BuildBackupPasswordSwitch(Form& form);

} // namespace flows

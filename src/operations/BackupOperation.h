#pragma once
// The Backup button: every check in its order, the lock, the run and the
// unlock.

#include "operations/ExclusionSwitches.h"
#include "operations/Form.h"
#include "operations/PasswordRules.h"
#include "platform/Runner.h"

#include <optional>
#include <string>

namespace operations {

void BackupButtonClick(Form& form, platform::Runner& runner, const std::u16string& appPath,
                       const std::u16string& profilesPath);

// The unticked backup items' patterns, in the group's order.
ExclusionSwitches BuildExclusionSwitches(const Form& form);

// The password switch (none without a password), or nothing after the
// refusal's box.
std::optional<PasswordSwitch> BuildBackupPasswordSwitch(Form& form);

} // namespace operations

#pragma once
// The Backup button: every check in its order, the lock, one archiver run
// and the unlock.

#include "ui/Form.h"

#include <optional>
#include <string>

namespace operations {

void BackupButtonClick(ui::Form& form, const std::u16string& appPath,
                       const std::u16string& profilesPath);

// The unticked backup items as exclusion switches, in the group's order.
std::u16string BuildExclusionSwitches(const ui::Form& form);

// The password switch (empty without a password), or nothing after the
// refusal's box.
std::optional<std::u16string> BuildBackupPasswordSwitch(ui::Form& form);

} // namespace operations

#pragma once
// The Restore button: every check in its order, the lock, the archiver's
// runs and the unlock.

#include "ui/Form.h"

#include <optional>
#include <string>

namespace operations {

void RestoreButtonClick(ui::Form& form, const std::u16string& appPath,
                        const std::u16string& profilesPath);

// The password switch (empty without a password), or nothing after the
// refusal's box.
std::optional<std::u16string> BuildRestorePasswordSwitch(ui::Form& form);

// At start, before the window takes input: a restore that a killed program
// left unfinished is completed or taken back, and the user is told which.
void FinishInterruptedRestore(ui::Form& form, const std::u16string& profilesPath);

} // namespace operations

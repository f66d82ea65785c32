#pragma once
// The Restore button: every check in its order, the lock, the restore and
// the unlock.

#include "flows/Form.h"
#include "flows/PasswordRules.h"
#include "platform/Runner.h"

#include <optional>
#include <string>

namespace flows {

void RestoreButtonClick(Form& form, platform::Runner& runner, const std::u16string& appPath,
                        const std::u16string& profilesPath);

// The password switch (none without a password), or nothing after the
// refusal's box.
std::optional<PasswordSwitch> BuildRestorePasswordSwitch(Form& form);

// At start, before the window takes input: a restore that a killed program
// left unfinished is completed or taken back, and the user is told which.
void FinishInterruptedRestore(Form& form, const std::u16string& profilesPath);

} // namespace flows

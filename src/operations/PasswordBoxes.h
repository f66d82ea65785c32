#pragma once
// The password check boxes switch their password boxes on and off. The
// operations call these too, after they lock their page and after they
// unlock it.

#include "ui/Form.h"

namespace operations {

void BackupPasswordCheckBoxClick(ui::Form& form);
void RestorePasswordCheckBoxClick(ui::Form& form);

} // namespace operations

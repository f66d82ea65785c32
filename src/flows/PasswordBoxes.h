#pragma once
// The password check boxes switch their password boxes on and off. The
// operations call these too, after they lock their page and after they
// unlock it.

#include "flows/Form.h"

namespace flows {

void BackupPasswordCheckBoxClick(Form& form);
void RestorePasswordCheckBoxClick(Form& form);

} // namespace flows

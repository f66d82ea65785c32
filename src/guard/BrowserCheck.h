#pragma once

#include "ui/Form.h"

#include <string>

namespace guard {

// Whether Firefox is open: a window titled like it, or a profile that a
// running Firefox holds. Tells the user in one box when it is; silent when
// it is not.
bool IsBrowserRunning(ui::Form& form, const std::u16string& profilesPath);

} // namespace guard

#pragma once
// The one way the Win32 window shows a message box: the system's modal box
// with the kind's icon, and the captions "OK", "&Yes" and "&No" whatever the
// system's language. A box with the single button No is the system's box
// with one button, captioned "&No". Tests answer the real box from outside
// (a window of class #32770 titled by the kind, its buttons IDOK, IDYES
// and IDNO).

#include "flows/Form.h"

#include <string>
#include <windows.h>

namespace ui::win32 {

using flows::BoxButton;
using flows::BoxButtons;
using flows::BoxKind;

// Shows a modal box owned by `owner` and returns the button pressed;
// BoxButton::None when it was closed otherwise.
BoxButton ShowMessageBox(HWND owner, BoxKind kind, const std::u16string& title,
                         const std::u16string& text, BoxButtons buttons);

} // namespace ui::win32

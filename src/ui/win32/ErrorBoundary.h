#pragma once
// Every event handler of the Win32 window runs inside this boundary: an
// error that escapes it becomes an error box titled "Corvane Tool" with the
// error's description, and the window goes on working.

#include <functional>
#include <windows.h>

namespace ui::win32 {

void RunGuarded(HWND owner, const std::function<void()>& handler);

} // namespace ui::win32

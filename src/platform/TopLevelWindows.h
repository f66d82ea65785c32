#pragma once
// The top-level windows of the user's desktop and their titles.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// A window as the system names it (an HWND on Windows, an X window id on
// Linux); kNoWindow is none.
using WindowHandle = std::uintptr_t;
inline constexpr WindowHandle kNoWindow = 0;

// Titles are read into a buffer of 255 code units with its terminating NUL,
// so at most this many code units of a title are ever seen.
inline constexpr std::size_t kWindowTitleLimit = 254;

// Called with each window and its title (empty when it has none); returns
// true to stop the walk at that window.
using WindowVisitor = std::function<bool(WindowHandle window, const std::u16string& title)>;

// Walks the top-level windows from the top of the stacking order down,
// hidden and minimised ones included, and returns the window at which the
// visitor stopped, or kNoWindow. The list belongs to the system and may
// change meanwhile: a window that vanishes during the walk is passed over
// (Linux) or ends the walk (Windows).
//  Windows: FindWindowW, then GetWindow(GW_HWNDNEXT); titles by GetWindowTextW.
//  Linux:   the children of the X root window on $DISPLAY; a title is
//           _NET_WM_NAME, else WM_NAME in its own encoding; an untitled
//           window manager frame stands for the client window inside it.
//           No display, or one that cannot be opened: no windows.
WindowHandle WalkTopLevelWindows(const WindowVisitor& visit);

} // namespace platform

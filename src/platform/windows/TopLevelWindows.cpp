#include "platform/TopLevelWindows.h"

#include <windows.h>

namespace platform {

WindowHandle WalkTopLevelWindows(const WindowVisitor& visit) {
    constexpr int kBufferSize = static_cast<int>(kWindowTitleLimit) + 1;
    // One buffer for the whole walk, not cleared between windows: the count
    // that GetWindowTextW returns cuts off whatever an earlier window left.
    wchar_t buffer[kBufferSize] = {};
    HWND window = FindWindowW(nullptr, nullptr);
    while (window) {
        const int copied = GetWindowTextW(window, buffer, kBufferSize);
        int length = 0;
        while (length < kBufferSize && buffer[length] != L'\0')
            ++length;
        if (copied < length)
            length = copied > 0 ? copied : 0;
        const std::u16string title(reinterpret_cast<const char16_t*>(buffer),
                                   static_cast<std::size_t>(length));
        const auto handle = reinterpret_cast<WindowHandle>(window);
        if (visit(handle, title))
            return handle;
        // None also when the window has just been destroyed: the walk ends there.
        window = GetWindow(window, GW_HWNDNEXT);
    }
    return kNoWindow;
}

} // namespace platform

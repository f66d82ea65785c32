#pragma once
// UTF-16 text between the flows (std::u16string) and the Win32 API
// (wchar_t, UTF-16 on Windows).

#include <string>
#include <string_view>
#include <windows.h>

namespace ui::win32 {

inline const wchar_t* Wide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

inline std::wstring Wide(std::u16string_view text) {
    return std::wstring(text.begin(), text.end());
}

inline std::u16string FromWide(const wchar_t* text, std::size_t length) {
    return std::u16string(reinterpret_cast<const char16_t*>(text), length);
}

// The text of a window (a control's caption or contents).
inline std::u16string WindowText(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    const int length = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    return FromWide(text.data(), static_cast<std::size_t>(length > 0 ? length : 0));
}

} // namespace ui::win32

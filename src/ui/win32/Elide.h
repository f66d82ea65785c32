#pragma once
// Cutting a one-line text to a width in the middle, as a long path is shown:
// its start and its end stay, an ellipsis stands for what is left out.

#include <string>
#include <string_view>
#include <windows.h>

namespace ui::win32 {

// `text` when it is no wider than `width` pixels in the font selected into
// `dc`; else as much of its start and its end as fits with "\u2026" between,
// never splitting a surrogate pair. Just the ellipsis, or nothing, where
// even that is too wide.
std::u16string ElideMiddle(HDC dc, std::u16string_view text, int width);

} // namespace ui::win32

#include "Elide.h"

namespace ui::win32 {
namespace {

constexpr char16_t kEllipsis = u'\u2026';

int WidthOf(HDC dc, std::u16string_view text) {
    SIZE size{};
    GetTextExtentPoint32W(dc, reinterpret_cast<const wchar_t*>(text.data()),
                          static_cast<int>(text.size()), &size);
    return size.cx;
}

bool IsHigh(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLow(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The first `kept` units of the text split between its start and its end,
// the start taking the odd one, with the ellipsis between.
std::u16string Cut(std::u16string_view text, std::size_t kept) {
    std::size_t head = (kept + 1) / 2, tail = kept / 2;
    if (head > 0 && IsHigh(text[head - 1]))
        --head;
    if (tail > 0 && IsLow(text[text.size() - tail]))
        --tail;
    std::u16string cut(text.substr(0, head));
    cut += kEllipsis;
    cut += text.substr(text.size() - tail);
    return cut;
}

} // namespace

std::u16string ElideMiddle(HDC dc, std::u16string_view text, int width) {
    if (WidthOf(dc, text) <= width)
        return std::u16string(text);
    // The most units that fit: the width grows with what is kept.
    std::size_t fits = 0, tooMany = text.size();
    while (tooMany - fits > 1) {
        const std::size_t kept = fits + (tooMany - fits) / 2;
        if (WidthOf(dc, Cut(text, kept)) <= width)
            fits = kept;
        else
            tooMany = kept;
    }
    std::u16string cut = Cut(text, fits);
    return WidthOf(dc, cut) <= width ? cut : std::u16string();
}

} // namespace ui::win32

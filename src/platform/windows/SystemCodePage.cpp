/*
 * Converts text in the system's ANSI code page to UTF-16, with one call to measure and a second to
 * fill.
 */
#include "platform/TextList.h"

#include <windows.h>

namespace platform {

std::u16string DecodeSystemCodePage(std::string_view bytes) {
    // MultiByteToWideChar treats a zero length as an error, so empty input is answered first.
    if (bytes.empty())
        return {};
    const int size = static_cast<int>(bytes.size());
    const int length = MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
    std::u16string text(static_cast<std::size_t>(length), u'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, reinterpret_cast<wchar_t*>(text.data()),
                        length);
    return text;
}

} // namespace platform

#include "ui/console/ConsoleStreams.h"

#include "operations/Texts.h"
#include "platform/Utf8.h"

namespace ui::console {

// What would not reach 7-Zip as typed: decoding puts U+FFFD for broken
// bytes, so that different passwords would become one, and 7-Zip cannot
// take a NUL in a password.
InputLine LineOf(const std::string& bytes) {
    if (bytes.find('\0') != std::string::npos)
        return {{}, operations::texts::kInputHoldsNul};
    if (!platform::IsUtf8(bytes))
        return {{}, operations::texts::kInputNotUtf8};
    return {platform::DecodeUtf8(bytes), {}};
}

} // namespace ui::console

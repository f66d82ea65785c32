#include "cli/ConsoleStreams.h"

#include "flows/Texts.h"
#include "platform/Utf8.h"

namespace cli {

// What would not reach 7-Zip as typed: decoding puts U+FFFD for broken
// bytes, so that different passwords would become one, and 7-Zip cannot
// take a NUL in a password.
InputLine LineOf(const std::string& bytes) {
    if (bytes.find('\0') != std::string::npos)
        return {{}, flows::texts::kInputHoldsNul};
    if (!platform::IsUtf8(bytes))
        return {{}, flows::texts::kInputNotUtf8};
    return {platform::DecodeUtf8(bytes), {}};
}

} // namespace cli

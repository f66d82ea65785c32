#include "platform/TextList.h"

namespace platform {

// Linux systems speak UTF-8.
std::u16string DecodeSystemCodePage(std::string_view bytes) {
    return DecodeUtf8(bytes);
}

} // namespace platform

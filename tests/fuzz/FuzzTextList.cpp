// A licence file's bytes as the About page loads them, and the UTF-8 decoding
// that names and window titles go through.

#include "FuzzCheck.h"
#include "platform/TextList.h"
#include "platform/Utf8.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // Every line ends in CR LF, and there is no other CR, LF or NUL.
    const std::u16string text = platform::DecodeTextList(bytes);
    FUZZ_REQUIRE(text.find(u'\0') == std::u16string::npos);
    FUZZ_REQUIRE(text.empty() || text.ends_with(u"\r\n"));
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r')
            FUZZ_REQUIRE(i + 1 < text.size() && text[i + 1] == u'\n');
        if (text[i] == u'\n')
            FUZZ_REQUIRE(i > 0 && text[i - 1] == u'\r');
    }

    // A file system name keeps its bytes through UTF-16 and back.
    using platform::BrokenUnits;
    const std::u16string name = platform::DecodeUtf8(bytes, BrokenUnits::Keep);
    FUZZ_REQUIRE(platform::EncodeUtf8(name, BrokenUnits::Keep) == bytes);
    // Shown text: once broken parts are replaced, it stays as it is.
    const std::u16string shown = platform::DecodeUtf8(bytes);
    FUZZ_REQUIRE(platform::DecodeUtf8(platform::EncodeUtf8(shown)) == shown);
    return 0;
}

// Firefox's JSON files as a backup brings them (sessions, add-ons, handlers),
// and the mozlz4 frame around the compressed ones. What is read is written
// back so that it reads the same; damaged frames are refused, never read
// past their end.

#include "FuzzCheck.h"
#include "firefox/JsonTree.h"
#include "firefox/MozLz4.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    if (const auto json = firefox::ParseJson(bytes)) {
        const std::string written = firefox::WriteJson(*json);
        const auto again = firefox::ParseJson(written);
        FUZZ_REQUIRE(again.has_value());
        FUZZ_REQUIRE(firefox::WriteJson(*again) == written);
    }

    if (const auto content = firefox::ReadMozLz4(bytes))
        FUZZ_REQUIRE(firefox::ReadMozLz4(firefox::WriteMozLz4(*content)) == content);
    FUZZ_REQUIRE(firefox::ReadMozLz4(firefox::WriteMozLz4(bytes)) == std::string(bytes));
    return 0;
}

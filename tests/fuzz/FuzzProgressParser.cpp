// 7-Zip's progress output, cut into chunks as a pipe may deliver it: the
// first byte of the input chooses the chunk lengths.

#include "FuzzCheck.h"
#include "archiver/ProgressParser.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::size_t chunk = data[0] % 16 + 1;
    const std::string_view output(reinterpret_cast<const char*>(data + 1), size - 1);

    archiver::ProgressParser whole;
    const std::optional<int> atOnce = whole.Feed(output);

    archiver::ProgressParser pieces;
    std::optional<int> latest;
    for (std::size_t at = 0; at < output.size(); at += chunk) {
        if (const auto percent = pieces.Feed(output.substr(at, chunk))) {
            FUZZ_REQUIRE(*percent >= 0 && *percent <= 100);
            latest = percent;
        }
    }
    // Where the output was cut makes no difference.
    FUZZ_REQUIRE(latest == atOnce);
    return 0;
}

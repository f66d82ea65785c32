// Window titles as the window walk reads them (UTF-8 from the X server) and
// the browser guard tests them.

#include "FuzzCheck.h"
#include "firefox/BrowserGuard.h"
#include "platform/TopLevelWindows.h"
#include "platform/Utf8.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::u16string title =
        platform::DecodeUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    constexpr std::u16string_view kSearchText = u"MOZILLA FIREFOX";
    const bool names = firefox::TitleNamesBrowser(title, kSearchText);

    // Only the part of the title that is read from a window counts.
    FUZZ_REQUIRE(firefox::TitleNamesBrowser(title.substr(0, platform::kWindowTitleLimit),
                                          kSearchText) == names);
    // ASCII letter case does not matter.
    std::u16string lower = title;
    for (char16_t& c : lower)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    FUZZ_REQUIRE(firefox::TitleNamesBrowser(lower, kSearchText) == names);
    return 0;
}

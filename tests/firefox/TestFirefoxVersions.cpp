// Firefox's version numbers as Firefox orders them, and the version a
// profile was last used by.
#include "firefox/FirefoxVersions.h"

#include <gtest/gtest.h>

namespace {

using firefox::CompareFirefoxVersions;

// In the equality loop below, the two fields are just two spellings of one version, and neither is
// older.
struct Order {
    const char* older;
    const char* newer;
};

TEST(FirefoxVersions, OrderedAsFirefoxOrdersThem) {
    for (const Order& order : {
             Order{"153.9.0", "154.0"},
             Order{"9.0", "10.0"}, // numbers, not text
             Order{"115.9.1", "115.12.0"},
             Order{"128.0b3", "128.0"}, // a beta comes before its release
             Order{"128.0a1", "128.0b1"},
             Order{"128.0b3", "128.0b10"},
             Order{"128.0", "128.0.1"},
             Order{"", "1.0"},
         }) {
        SCOPED_TRACE(std::string(order.older) + " < " + order.newer);
        // Only the sign of the result is relied on, and swapping the arguments must flip it.
        EXPECT_LT(CompareFirefoxVersions(order.older, order.newer), 0);
        EXPECT_GT(CompareFirefoxVersions(order.newer, order.older), 0);
    }
    // Missing trailing parts count as zero, so 153.9 equals 153.9.0, while 128.0.1 above is newer
    // than 128.0 because its extra part is not zero.
    for (const Order& same :
         {Order{"153.9.0", "153.9.0"}, Order{"153.9", "153.9.0"}, Order{"128.0", "128"}}) {
        SCOPED_TRACE(std::string(same.older) + " == " + same.newer);
        EXPECT_EQ(CompareFirefoxVersions(same.older, same.newer), 0);
    }
    // A plain text maximum would pick 128.0b3, since it extends 128.0.
    EXPECT_EQ(firefox::NewestFirefoxVersion({"115.9.1", "128.0b3", "115.12.0", "128.0"}),
              "128.0");
    EXPECT_EQ(firefox::NewestFirefoxVersion({}), std::nullopt);
}

TEST(FirefoxVersions, LastVersionOfAProfile) {
    // Only what precedes the underscore is returned, and the section header must be recognised
    // despite its CRLF ending.
    EXPECT_EQ(firefox::LastVersionIn("[Compatibility]\r\nLastVersion=153.9.0_20261202012535/"
                                        "20261202012535\r\nLastOSABI=Linux_x86_64-gcc3\r\n"),
              "153.9.0");
    // Without an underscore the whole value is returned, so a result need not be numeric.
    EXPECT_EQ(firefox::LastVersionIn("[Compatibility]\nLastVersion=Safe Mode\n"), "Safe Mode");
    EXPECT_EQ(firefox::LastVersionIn("[Compatibility]\nLastOSABI=Linux_x86_64-gcc3\n"),
              std::nullopt);
    EXPECT_EQ(firefox::LastVersionIn("LastVersion=153.9.0_1/1\n"), std::nullopt); // no section
    EXPECT_EQ(firefox::LastVersionIn(""), std::nullopt);
}

} // namespace

/*
 * Feeds pieces of 7-Zip's console output to a parser and checks what each call returns: the last
 * percentage found at the start of a line or just after a redraw, or nullopt if the piece
 * completes none. The parser carries state from piece to piece, so their order matters.
 */
#include "archiver/ProgressParser.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct Case {
    const char* name;
    std::vector<std::string> chunks;
    // Needs an entry for each chunk, as the loop indexes both lists alike.
    std::vector<std::optional<int>> expected; // per chunk
};

TEST(ProgressParser, ReadsTheRedrawnPercentage) {
    const std::string redraw = "\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b                  "
                               "\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b";
    const Case cases[] = {
        {"a line as 7z writes it",
         {"  0%" + redraw + "  42% 13 + dir/places.sqlite" + redraw},
         {42}},
        {"the last one of several counts", {"  3% 1 + a" + redraw + " 17% 4 + b" + redraw}, {17}},
        {"split across chunks", {"  4", "2% 9 + x", redraw + "100%"}, {std::nullopt, 42, 100}},
        {"a percent sign inside a file name is not progress",
         {"  7% 1 + dir/50%off.txt", " 60% 2"},
         {7, std::nullopt}},
        {"the first line of the output",
         {"\nScanning the drive:\n  0M Scan\n", "  5%"},
         {std::nullopt, 5}},
        {"numbers above 100 are not percentages",
         {" 250%", " 9999999999999%"},
         {std::nullopt, std::nullopt}},
        {"summary text has none",
         {"Everything is Ok\nArchive size: 181 bytes (1 KiB)\n"},
         {std::nullopt}},
        {"a line start in CR form", {"x\r 64%"}, {64}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new parser for each case, kept for all its chunks: "  4" gives nothing, then "2% 9 +
        // x" completes 42.
        archiver::ProgressParser parser;
        for (std::size_t i = 0; i < c.chunks.size(); ++i)
            EXPECT_EQ(parser.Feed(c.chunks[i]), c.expected[i]) << "chunk " << i;
    }
}

} // namespace

// The backup file name as the archiver is given it, and the one character
// that no name may hold.
#include "operations/FileNames.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>

using namespace operations;

namespace {

// Taken from the platform so that the expected names hold with either separator.
const std::u16string kSep(1, platform::kSeparator);
const std::u16string kBackup = u"C:" + kSep + u"Backup" + kSep + u"profiles.cvn";

struct NameCase {
    const char* label;
    std::u16string typed;
    std::u16string handedOn;
};

class ArchiverName : public testing::TestWithParam<NameCase> {};

TEST_P(ArchiverName, SwitchLikeNamesGetTheCurrentFolder) {
    EXPECT_EQ(ArchiverFileName(GetParam().typed), GetParam().handedOn);
}

// A leading dash would read as a switch, so "-x/b.cvn" becomes "./-x/b.cvn", written here with a
// slash. A dash further in changes nothing, and an empty name stays empty instead of becoming the
// current folder.
INSTANTIATE_TEST_SUITE_P(Names, ArchiverName,
                         testing::Values(NameCase{"Plain", u"profiles.cvn", u"profiles.cvn"},
                                         NameCase{"Absolute", kBackup, kBackup},
                                         NameCase{"Dash", u"-sdel", u"." + kSep + u"-sdel"},
                                         NameCase{"DashFolder", u"-x" + kSep + u"b.cvn",
                                                  u"." + kSep + u"-x" + kSep + u"b.cvn"},
                                         NameCase{"DashInside", u"a-b.cvn", u"a-b.cvn"},
                                         NameCase{"Empty", u"", u""}),
                         [](const auto& info) { return std::string(info.param.label); });

// Put between quotes, the first name would end after its a and leave -sdel as a word of its own.
// Curly quotes and the apostrophe do not end a quoted word, so they are let through.
TEST(DoubleQuote, OnlyCharacter34Counts) {
    EXPECT_TRUE(HasDoubleQuote(u"a\" -sdel \"b.cvn"));
    EXPECT_TRUE(HasDoubleQuote(u"\""));
    EXPECT_FALSE(HasDoubleQuote(u"it's \u201Cmine\u201D.cvn"));
    EXPECT_FALSE(HasDoubleQuote(u""));
}

} // namespace

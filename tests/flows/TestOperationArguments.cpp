// The backup file name as the archiver is given it, the one character that
// no name may hold, and what Windows refuses in a name.
#include "flows/FileNames.h"
#include "platform/Paths.h"
#include "platform/Utf8.h"

#include <gtest/gtest.h>

using namespace flows;

namespace {

// A string rather than a character, because u"C:" plus a bare char16_t would be pointer
// arithmetic, not joined text.
const std::u16string kSep(1, platform::kSeparator);
const std::u16string kBackup = u"C:" + kSep + u"Backup" + kSep + u"profiles.cvn";

struct NameCase {
    const char* label;
    std::u16string typed;
    std::u16string handedOn;
};

class ArchiverName : public testing::TestWithParam<NameCase> {};

// A name that starts with a dash is handed on with "." and a separator before it, so that 7-Zip
// takes it for a file and not for a switch: -sdel becomes ./-sdel where the separator is a slash.
TEST_P(ArchiverName, SwitchLikeNamesGetTheCurrentFolder) {
    EXPECT_EQ(ArchiverFileName(GetParam().typed), GetParam().handedOn);
}

// DashFolder shows that the start of the whole path decides, DashInside that a dash further on
// does not count, and Empty that nothing is put before an empty name.
INSTANTIATE_TEST_SUITE_P(Names, ArchiverName,
                         testing::Values(NameCase{"Plain", u"profiles.cvn", u"profiles.cvn"},
                                         NameCase{"Absolute", kBackup, kBackup},
                                         NameCase{"Dash", u"-sdel", u"." + kSep + u"-sdel"},
                                         NameCase{"DashFolder", u"-x" + kSep + u"b.cvn",
                                                  u"." + kSep + u"-x" + kSep + u"b.cvn"},
                                         NameCase{"DashInside", u"a-b.cvn", u"a-b.cvn"},
                                         NameCase{"Empty", u"", u""}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(DoubleQuote, OnlyCharacter34Counts) {
    EXPECT_TRUE(HasDoubleQuote(u"a\" -sdel \"b.cvn"));
    EXPECT_TRUE(HasDoubleQuote(u"\""));
    // The apostrophe and the curly marks U+201C and U+201D are other characters than 34, so they
    // pass.
    EXPECT_FALSE(HasDoubleQuote(u"it's \u201Cmine\u201D.cvn"));
    EXPECT_FALSE(HasDoubleQuote(u""));
}

TEST(FileNames, WhatWindowsRefusesInAName) {
    using enum WindowsNameFault;
    // The rows without a fault are near misses: console only begins like a device, and COM10 has a
    // digit too many. A device name counts in either case and up to the first dot, even with a
    // blank before that dot. The control character's row is two literals because \x01b would be
    // read as the one character 0x1B.
    const struct {
        std::u16string_view name;
        WindowsNameFault fault;
    } cases[] = {
        {u"backup.cvn", None},
        {u"Sicherung vom 1. März.cvn", None},
        {u"console.cvn", None},
        {u"COM10.cvn", None},
        {u"LPT0", None},
        {u"nullish.cvn", None},
        {u".cvn", None},
        {u"a<b>c.cvn", Character},
        {u"what?.cvn", Character},
        {u"a*.cvn", Character},
        {u"a|b.cvn", Character},
        {u"a:b.cvn", Character},
        {u"a\x01"
         u"b.cvn",
         Character},
        {u"b.cvn.", TrailingDotOrSpace},
        {u"b.cvn ", TrailingDotOrSpace},
        {u"CON", DeviceName},
        {u"con", DeviceName},
        {u"NUL.cvn", DeviceName},
        {u"Aux.tar.cvn", DeviceName},
        {u"PRN .cvn", DeviceName},
        {u"COM1", DeviceName},
        {u"lpt9.cvn", DeviceName},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowsNameFaultOf(c.name), c.fault)
            << platform::EncodeUtf8(std::u16string(c.name));
}

} // namespace

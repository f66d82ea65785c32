// The argument strings as the operations build them: the backup file name
// as the archiver is given it, the profiles folder, the exclusion switches
// and the password switch.
#include "archiver/ArgumentStrings.h"
#include "operations/FileNames.h"
#include "operations/PasswordRules.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>

using namespace operations;

namespace {

const std::u16string kSep(1, platform::kSeparator);
const std::u16string kBackup = u"C:" + kSep + u"Backup" + kSep + u"profiles.cvn";
const std::u16string kProfiles = u"C:" + kSep + u"Users" + kSep + u"user" + kSep + u"AppData" +
                                 kSep + u"Roaming" + kSep + u"Mozilla" + kSep + u"Firefox" + kSep +
                                 u"Profiles";

TEST(BackupArgumentString, WorkedExamples) {
    const std::u16string plain = archiver::BackupArguments(kBackup, kProfiles, u"", u"");
    EXPECT_EQ(plain, u"a -t7z -mhe=on -r \"" + kBackup + u"\" \"" + kProfiles + kSep + u"*\"");
    EXPECT_EQ(plain.size(), 101u);

    const std::u16string cookies = u" -xr!\"cookies*.*\" ";
    const std::u16string withCookies = archiver::BackupArguments(kBackup, kProfiles, cookies, u"");
    EXPECT_EQ(withCookies, plain + cookies);
    EXPECT_EQ(withCookies.size(), 119u);

    // Two spaces between the last exclusion switch and the password switch;
    // none before it when every item is ticked.
    const std::u16string password = PasswordSwitch(u"secret");
    EXPECT_EQ(archiver::BackupArguments(kBackup, kProfiles, cookies, password),
              plain + u" -xr!\"cookies*.*\"  -p\"secret\" ");
    EXPECT_EQ(archiver::BackupArguments(kBackup, kProfiles, u"", password),
              plain + u" -p\"secret\" ");
}

TEST(RestoreArgumentStrings, WorkedExamples) {
    const std::u16string test = archiver::TestArguments(kBackup, u"");
    EXPECT_EQ(test, u"t -t7z -spd \"" + kBackup + u"\"");
    EXPECT_EQ(test.size(), 36u);
    const std::u16string extract = archiver::ExtractArguments(kProfiles, kBackup, u"");
    EXPECT_EQ(extract, u"x -t7z -spd -y -o\"" + kProfiles + u"\" \"" + kBackup + u"\"");
    EXPECT_EQ(extract.size(), 98u);

    const std::u16string password = PasswordSwitch(u"a b");
    EXPECT_EQ(archiver::TestArguments(kBackup, password), test + u" -p\"a b\" ");
    EXPECT_EQ(archiver::ExtractArguments(kProfiles, kBackup, password), extract + u" -p\"a b\" ");
}

struct NameCase {
    const char* label;
    std::u16string typed;
    std::u16string handedOn;
};

class ArchiverName : public testing::TestWithParam<NameCase> {};

TEST_P(ArchiverName, SwitchLikeNamesGetTheCurrentFolder) {
    EXPECT_EQ(ArchiverFileName(GetParam().typed), GetParam().handedOn);
}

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
    EXPECT_FALSE(HasDoubleQuote(u"it's \u201Cmine\u201D.cvn"));
    EXPECT_FALSE(HasDoubleQuote(u""));
}

} // namespace

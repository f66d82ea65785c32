// The three argument strings against worked examples written for the
// Windows separator; the separator is swapped for this platform's.

#include "archiver/ArgumentStrings.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>

namespace {

// Works on its own copy and returns it. Every backslash is replaced, so a text given here can use
// one only as a separator: where that is '/', C:\Backup\profiles.cvn becomes
// C:/Backup/profiles.cvn.
std::u16string Native(std::u16string text) {
    for (auto& c : text)
        if (c == u'\\')
            c = platform::kSeparator;
    return text;
}

const std::u16string kBackupFile = Native(u"C:\\Backup\\profiles.cvn");
// Has no separator at its end: a backup's expected text adds one with the * pattern, while
// extraction puts the folder after -o as it stands.
const std::u16string kProfiles =
    Native(u"C:\\Users\\user\\AppData\\Roaming\\Mozilla\\Firefox\\Profiles");
// The blanks at both ends belong to the value and are what parts it from its neighbours. Followed
// by kPassword, its last blank and that one's first stand together, hence the two before -p.
const std::u16string kCookies = u" -xr!\"cookies*.*\" ";
const std::u16string kPassword = u" -p\"se cret\" ";

struct Case {
    const char* name;
    std::u16string actual;
    std::u16string expected;
};

TEST(ArgumentStrings, MatchTheTemplates) {
    // The calls all run while this table is built, before the first SCOPED_TRACE, so an exception
    // from one would not name its case. Backup takes file then folder, extraction folder then
    // file; both are strings, so only the expected texts catch a swap.
    const Case cases[] = {
        {"backup, every item ticked", archiver::BackupArguments(kBackupFile, kProfiles, u"", u""),
         Native(u"a -t7z -mhe=on -r \"C:\\Backup\\profiles.cvn\" "
                u"\"C:\\Users\\user\\AppData\\Roaming\\Mozilla\\Firefox\\Profiles\\*\"")},
        {"backup, cookies unticked",
         archiver::BackupArguments(kBackupFile, kProfiles, kCookies, u""),
         Native(u"a -t7z -mhe=on -r \"C:\\Backup\\profiles.cvn\" "
                u"\"C:\\Users\\user\\AppData\\Roaming\\Mozilla\\Firefox\\Profiles\\*\" "
                u"-xr!\"cookies*.*\" ")},
        {"backup, cookies unticked, password: two blanks before -p",
         archiver::BackupArguments(kBackupFile, kProfiles, kCookies, kPassword),
         Native(u"a -t7z -mhe=on -r \"C:\\Backup\\profiles.cvn\" "
                u"\"C:\\Users\\user\\AppData\\Roaming\\Mozilla\\Firefox\\Profiles\\*\" "
                u"-xr!\"cookies*.*\"  -p\"se cret\" ")},
        {"backup, password directly after the profiles argument",
         archiver::BackupArguments(kBackupFile, kProfiles, u"", kPassword),
         Native(u"a -t7z -mhe=on -r \"C:\\Backup\\profiles.cvn\" "
                u"\"C:\\Users\\user\\AppData\\Roaming\\Mozilla\\Firefox\\Profiles\\*\" "
                u"-p\"se cret\" ")},
        {"test", archiver::TestArguments(kBackupFile, u""),
         Native(u"t -t7z -spd \"C:\\Backup\\profiles.cvn\"")},
        {"test with password", archiver::TestArguments(kBackupFile, kPassword),
         Native(u"t -t7z -spd \"C:\\Backup\\profiles.cvn\" -p\"se cret\" ")},
        {"extract", archiver::ExtractArguments(kProfiles, kBackupFile, u""),
         Native(
             u"x -t7z -spd -y -o\"C:\\Users\\user\\AppData\\Roaming\\Mozilla\\Firefox\\Profiles\" "
             u"\"C:\\Backup\\profiles.cvn\"")},
        {"extract with password", archiver::ExtractArguments(kProfiles, kBackupFile, kPassword),
         Native(
             u"x -t7z -spd -y -o\"C:\\Users\\user\\AppData\\Roaming\\Mozilla\\Firefox\\Profiles\" "
             u"\"C:\\Backup\\profiles.cvn\" -p\"se cret\" ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual, c.expected);
    }
}

// The expected texts skip Native, so the slash must stay even where the separator is a backslash.
TEST(ArgumentStrings, KeepNamesAsGiven) {
    // Blanks, non-ASCII text and a relative name pass through untouched.
    EXPECT_EQ(archiver::TestArguments(u"my backups/Zürich 東京.cvn", u""),
              u"t -t7z -spd \"my backups/Zürich 東京.cvn\"");
    // An empty folder still gives -o with its pair of quotes.
    EXPECT_EQ(archiver::ExtractArguments(u"", u"b.cvn", u""), u"x -t7z -spd -y -o\"\" \"b.cvn\"");
}

} // namespace

// The split of an argument string into arguments, and the launch made of
// them: which switches reach 7z and where the password goes.

#include "archiver/ArchiverLaunch.h"
#include "archiver/ArgumentSplit.h"
#include "archiver/ArgumentStrings.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>

namespace {

using archiver::ArgumentToken;
using Texts = std::vector<std::u16string>;

// Spaces and tabs separate arguments unless a quote is open, and runs of them add no empty ones. A
// quote may open in the middle of a word: -o"/home/u/my profiles" stays one argument, with the
// quotes gone.
TEST(ArgumentSplit, FollowsTheStringsOwnQuoting) {
    const struct {
        std::u16string input;
        Texts expected;
    } cases[] = {
        {u"a -r \"/b/x y.cvn\" \"/p/*.*\"", {u"a", u"-r", u"/b/x y.cvn", u"/p/*.*"}},
        {u"x -y -o\"/home/u/my profiles\" \"/b.cvn\"",
         {u"x", u"-y", u"-o/home/u/my profiles", u"/b.cvn"}},
        {u"  t   \"b.cvn\"   ", {u"t", u"b.cvn"}},
        {u"t\t\"b.cvn\"", {u"t", u"b.cvn"}},
        {u"a -xr!\"cookies*.*\"  -p\"pa ss\" ", {u"a", u"-xr!cookies*.*", u"-ppa ss"}},
        {u"t \"\"", {u"t", u""}},               // quotes alone still make an argument
        {u"ab\"c d\"e f", {u"abc de", u"f"}},   // quotes group inside a word and vanish
        {u"t \"open end", {u"t", u"open end"}}, // an unclosed quote runs to the end
        {u"t a\\\"b", {u"t", u"a\\b"}},         // no escapes: a backslash is a character
        {u"", {}},
        {u"   ", {}},
    };
    for (const auto& c : cases) {
        // Narrows character by character, which suits the plain ASCII inputs of this table.
        SCOPED_TRACE(std::string(c.input.begin(), c.input.end()));
        EXPECT_EQ(archiver::SplitArguments(c.input), c.expected);
    }
}

// The flag records whether the token's first character was a quote, which the text no longer shows
// once quotes are removed. So "-b.cvn" is marked and can be told from a switch, while -o"/p" and
// c"d" are not, since their quotes come later.
TEST(ArgumentSplit, MarksTokensThatStartQuoted) {
    EXPECT_EQ(
        archiver::SplitArgumentTokens(u"x -o\"/p\" \"-b.cvn\" \"\" c\"d\""),
        (std::vector<ArgumentToken>{
            {u"x", false}, {u"-o/p", false}, {u"-b.cvn", true}, {u"", true}, {u"cd", false}}));
}

// An argument string as the templates build it, with the arguments and the password that
// PlanLaunch has to make of it.
struct LaunchCase {
    const char* name;
    std::u16string argumentString;
    Texts arguments;
    std::optional<std::u16string> password;
};

TEST(ArchiverLaunch, PasswordGoesToStandardInputAndNamesFollowTheEndOfSwitches) {
    // The templates put the system's own separator before the wildcard.
    const std::u16string allInP = u"/p" + std::u16string(1, platform::kSeparator) + u"*";
    // The spaces around the switch let it be joined to its neighbours; as the rows show, they
    // leave no empty arguments behind.
    const std::u16string cookies = u" -xr!\"cookies*.*\" ";
    // The password switch is treated by verb: for a backup, -p"pa ss" becomes a bare -p and the
    // password `pa ss`; for a test or an extract it disappears from the arguments. A quoted name
    // such as -pgotcha must not be taken for it, so that row expects no password.
    const LaunchCase cases[] = {
        {"backup",
         archiver::BackupArguments(u"/b/f.cvn", u"/p", u"", u""),
         {u"a", u"-t7z", u"-mhe=on", u"-r", u"-sccUTF-8", u"-bsp1", u"--", u"/b/f.cvn", allInP},
         std::nullopt},
        {"backup with exclusions and password",
         archiver::BackupArguments(u"/b/f.cvn", u"/p", cookies, u" -p\"pa ss\" "),
         {u"a", u"-t7z", u"-mhe=on", u"-r", u"-xr!cookies*.*", u"-p", u"-sccUTF-8", u"-bsp1", u"--",
          u"/b/f.cvn", allInP},
         u"pa ss"},
        {"test",
         archiver::TestArguments(u"/b/f.cvn", u""),
         {u"t", u"-t7z", u"-spd", u"-sccUTF-8", u"-bsp1", u"--", u"/b/f.cvn"},
         std::nullopt},
        {"test with password: no -p at all",
         archiver::TestArguments(u"/b/f.cvn", u" -p\"pässwörd\" "),
         {u"t", u"-t7z", u"-spd", u"-sccUTF-8", u"-bsp1", u"--", u"/b/f.cvn"},
         u"pässwörd"},
        {"extract with password: no -p at all",
         archiver::ExtractArguments(u"/p q", u"/b/f.cvn", u" -p\"secret\" "),
         {u"x", u"-t7z", u"-spd", u"-y", u"-o/p q", u"-sccUTF-8", u"-bsp1", u"--", u"/b/f.cvn"},
         u"secret"},
        {"a backup file named like a switch stays a name",
         archiver::BackupArguments(u"-sdel", u"/p", u"", u""),
         {u"a", u"-t7z", u"-mhe=on", u"-r", u"-sccUTF-8", u"-bsp1", u"--", u"-sdel", allInP},
         std::nullopt},
        {"a backup file named like a password switch stays a name",
         archiver::TestArguments(u"-pgotcha", u""),
         {u"t", u"-t7z", u"-spd", u"-sccUTF-8", u"-bsp1", u"--", u"-pgotcha"},
         std::nullopt},
        {"empty", u"", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const archiver::ArchiverLaunch launch = archiver::PlanLaunch(c.argumentString);
        EXPECT_EQ(launch.arguments, c.arguments);
        EXPECT_EQ(launch.password, c.password);
        // A second check, independent of the expected vectors: the password may not be part of any
        // argument, not even attached to a switch. Rows without a password have nothing to look
        // for.
        for (const auto& argument : launch.arguments) {
            if (c.password) {
                EXPECT_EQ(argument.find(*c.password), std::u16string::npos);
            }
        }
    }
}

} // namespace

// Commands as data, and the argument vector and input each becomes: which
// switches reach 7-Zip, where the names stand and where the password goes.

#include "archiver/ArchiverCommand.h"

#include <gtest/gtest.h>

namespace {

using archiver::ArchiverCommand;
using Texts = std::vector<std::u16string>;

// One command with the exact argument vector and the exact standard input expected of it; the name
// labels a failure.
struct Case {
    const char* name;
    ArchiverCommand command;
    Texts arguments;
    std::string input;
};

// Takes the command by value and changes the copy, so a table row can wrap a call to Add. With the
// flag set, the password is expected on the input twice, one line for each time 7z asks.
ArchiverCommand AddingTo(ArchiverCommand command) {
    command.addsToExisting = true;
    return command;
}

// These paths become -xr-! switches, which do not recurse, placed after the -xr! patterns that
// apply at every depth.
ArchiverCommand LeavingOut(ArchiverCommand command, Texts paths) {
    command.placedExclusions = std::move(paths);
    return command;
}

// Each expected vector has the same shape: the verb, the switches, `--`, then the names. Whatever
// follows `--` is a name to 7z, so an archive called -sdel is not taken for the switch that
// deletes files.
TEST(ArchiverCommand, BecomesArgumentsAndInput) {
    const Case cases[] = {
        {"backup",
         ArchiverCommand::Add(u"/b/f.cvn", {u"/p/*"}, {}, std::nullopt),
         {u"a", u"-t7z", u"-mhe=on", u"-r", u"-sccUTF-8", u"-bsp1", u"--", u"/b/f.cvn", u"/p/*"},
         ""},
        {"backup with exclusions and a password: a bare -p, the password on its input",
         ArchiverCommand::Add(u"/b/f.cvn", {u"/p/*"}, {u"cookies*.*", u" b"}, u"pa ss"),
         {u"a", u"-t7z", u"-mhe=on", u"-r", u"-xr!cookies*.*", u"-xr! b", u"-p", u"-sccUTF-8",
          u"-bsp1", u"--", u"/b/f.cvn", u"/p/*"},
         "pa ss\n"},
        {"entries left out at one place alone, after the patterns for every depth",
         LeavingOut(ArchiverCommand::Add(u"/b/f.cvn", {u"/p/*"}, {u"lock"}, std::nullopt),
                    {u".corvane-restore", u"a.default/.corvane-x1y2z3w4"}),
         {u"a", u"-t7z", u"-mhe=on", u"-r", u"-xr!lock", u"-xr-!.corvane-restore",
          u"-xr-!a.default/.corvane-x1y2z3w4", u"-sccUTF-8", u"-bsp1", u"--", u"/b/f.cvn", u"/p/*"},
         ""},
        {"adding to an encrypted archive: the password once more, to open it",
         AddingTo(ArchiverCommand::Add(u"/b/f.cvn", {u"/q/*"}, {}, u"pässwörd")),
         {u"a", u"-t7z", u"-mhe=on", u"-r", u"-p", u"-sccUTF-8", u"-bsp1", u"--", u"/b/f.cvn",
          u"/q/*"},
         "p\xc3\xa4ssw\xc3\xb6rd\np\xc3\xa4ssw\xc3\xb6rd\n"},
        {"listing with a password: no -p at all",
         ArchiverCommand::List(u"/b/wild*.cvn", u"secret"),
         {u"l", u"-slt", u"-t7z", u"-spd", u"-sccUTF-8", u"-bsp1", u"--", u"/b/wild*.cvn"},
         "secret\n"},
        {"extract",
         ArchiverCommand::Extract(u"/b/f.cvn", u"/p q", std::nullopt),
         {u"x", u"-t7z", u"-spd", u"-y", u"-o/p q", u"-sccUTF-8", u"-bsp1", u"--", u"/b/f.cvn"},
         ""},
        {"a backup file named like a switch stays a name",
         ArchiverCommand::Add(u"-sdel", {u"/p/*"}, {}, std::nullopt),
         {u"a", u"-t7z", u"-mhe=on", u"-r", u"-sccUTF-8", u"-bsp1", u"--", u"-sdel", u"/p/*"},
         ""},
        {"names are kept as given",
         ArchiverCommand::Extract(u"my backups/Zürich 東京.cvn", u"", std::nullopt),
         {u"x", u"-t7z", u"-spd", u"-y", u"-o", u"-sccUTF-8", u"-bsp1", u"--",
          u"my backups/Zürich 東京.cvn"},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(archiver::ArgumentsOf(c.command), c.arguments);
        EXPECT_EQ(archiver::InputOf(c.command), c.input);
        // Checks the rule apart from the expected vectors: even a row that listed the password
        // among its arguments by mistake would fail here. It looks for a substring, so -p with the
        // password attached is caught as well.
        for (const std::u16string& argument : archiver::ArgumentsOf(c.command)) {
            if (c.command.password) {
                EXPECT_EQ(argument.find(*c.command.password), std::u16string::npos);
            }
        }
    }
}

} // namespace

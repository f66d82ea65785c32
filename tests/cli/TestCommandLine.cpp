// The command line's logic, its entry called in this process with streams
// of the test's own: usage errors, the flows' refusals and questions with
// their exit codes, a backup and a restore with the real 7-Zip in a home of
// the test's own, a password from standard input, and the output's form.
// TestProgramRuns.cpp runs the real program for its streams, signals and
// terminal.

#include "CommandLineKit.h"
#include "FileTree.h"
#include "HeldLock.h"
#include "Sandbox.h"
#include "flows/ItemNames.h"
#include "cli/CommandLine.h"
#include "cli/ConsoleMain.h"
#include "cli/ConsoleOutput.h"
#include "cli/ConsoleStreams.h"
#include "flows/Texts.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace texts = flows::texts;
using kit::AProfile;
using kit::Utf8;

namespace {

struct CommandRun {
    int exitCode = -1;
    std::string output; // standard output
    std::string errors; // standard error
};

std::string ContentsOf(std::FILE* stream) {
    std::string contents;
    std::rewind(stream);
    char buffer[4096];
    for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, stream)) > 0;)
        contents.append(buffer, read);
    return contents;
}

// The command line with `input` as its standard input, of which it reads a
// line as the program does.
CommandRun RunCommandLine(const std::vector<std::u16string>& arguments,
                          const std::string& input = {}) {
    std::FILE* output = std::tmpfile();
    std::FILE* errors = std::tmpfile();
    EXPECT_TRUE(output && errors);
    const std::string line = input.substr(0, input.find('\n'));
    CommandRun run;
    run.exitCode = cli::RunCommandLine(
        arguments, {output, errors, false, [&line] { return cli::LineOf(line); }});
    run.output = ContentsOf(output);
    run.errors = ContentsOf(errors);
    std::fclose(output);
    std::fclose(errors);
    return run;
}

TEST(CommandLineUsage, ErrorsAreToldWithExitCodeTwoBeforeAnythingIsLookedAt) {
    const std::u16string items = flows::ItemNames();
    struct Case {
        std::vector<std::u16string> arguments;
        std::u16string text;
    } cases[] = {
        {{u"frobnicate"}, texts::UnknownCommand(u"frobnicate")},
        {{u"backup"}, texts::MissingFileArgument(u"backup")},
        {{u"restore", u"--yes"}, texts::MissingFileArgument(u"restore")},
        {{u"backup", u"a.cvn", u"b.cvn"}, texts::ExtraArgument(u"b.cvn")},
        {{u"backup", u"a.cvn", u"--force"}, texts::UnknownOption(u"--force", u"backup")},
        {{u"restore", u"a.cvn", u"--leave-out", u"Cookies"},
         texts::UnknownOption(u"--leave-out", u"restore")},
        {{u"backup", u"a.cvn", u"--leave-out"}, texts::MissingOptionValue(u"--leave-out")},
        {{u"backup", u"a.cvn", u"--leave-out", u"Cookies,Nope"},
         texts::UnknownItem(u"Nope", items)},
        {{u"backup", u"a.cvn", u"--leave-out=cookies,"}, texts::UnknownItem(u"", items)},
        {{u"--version", u"extra"}, texts::UnknownCommand(u"--version")},
        {{u"schedule"}, texts::kScheduleUsage},
        {{u"schedule", u"--daily", u"--keep", u"3"}, texts::kScheduleUsage},
        {{u"schedule", u"--off", u"--daily"}, texts::kScheduleUsage},
        {{u"schedule", u"--daily", u"--to", u"d", u"--keep", u"0"}, texts::BadKeepCount(u"0")},
        {{u"schedule", u"--daily", u"--to", u"d", u"--keep", u"3x"}, texts::BadKeepCount(u"3x")},
        {{u"schedule", u"--off", u"--password"}, texts::kScheduleUsage},
        {{u"schedule", u"--daily", u"--to", u"d", u"--keep", u"3", u"--password-stdin"},
         texts::UnknownOption(u"--password-stdin", u"schedule")},
        {{u"schedule", u"--daily", u"--to", u"d", u"--keep", u"3", u"--leave-out", u"Nope"},
         texts::UnknownItem(u"Nope", items)},
    };
    for (const Case& c : cases) {
        const CommandRun run = RunCommandLine(c.arguments);
        EXPECT_EQ(run.exitCode, 2) << run.errors;
        EXPECT_NE(run.errors.find(Utf8(c.text)), std::string::npos) << run.errors;
        EXPECT_NE(run.errors.find(Utf8(texts::kSeeHelp)), std::string::npos) << run.errors;
        EXPECT_EQ(run.output, "");
    }
}

TEST(CommandLineUsage, HelpAndVersionGoToStandardOutput) {
    EXPECT_EQ(RunCommandLine({u"--help"}).output, Utf8(texts::CommandLineHelp(flows::ItemNames())));
    EXPECT_EQ(RunCommandLine({u"backup", u"x.cvn", u"-h"}).output,
              Utf8(texts::CommandLineHelp(flows::ItemNames())));
    const CommandRun version = RunCommandLine({u"--version"});
    EXPECT_EQ(version.output, Utf8(texts::VersionLine(u"1.0.0")) + "\n");
    EXPECT_EQ(version.exitCode, 0);
}

TEST(CommandLineUsage, ItemNamesAreTheWindowsInAnyCase) {
    const auto parsed =
        cli::ParseCommandLine({u"backup", u"a.cvn", u"--leave-out", u" download HISTORY ,Cookies",
                               u"--leave-out=mimetypes"});
    const auto* command = std::get_if<cli::Command>(&parsed);
    ASSERT_NE(command, nullptr);
    using enum flows::ItemKind;
    EXPECT_EQ(command->leftOut, (std::vector{DownloadHistory, Cookies, MimeTypes}));
}

// The flows' refusals and questions, in the window's words, as lines on
// standard error, and what each leaves behind: nothing changed. A refusal
// ends with exit code 1, and says so as an error.
TEST(CommandLineFlows, RefusalsAndQuestionsTellTheWindowsTextsAndChangeNothing) {
    struct Case {
        const char* name;
        std::function<void(const kit::Sandbox&)> setUp;
        std::vector<std::u16string> arguments; // %1: the sandbox
        std::string input;
        int exitCode;
        std::vector<std::u16string> lines; // in this order; %1: the sandbox
    };
    const std::u16string error = u"Error: ", confirm = u"Confirm: ";
    const auto oldFile = [](const kit::Sandbox& s) { kit::WriteFile(s.File("old.cvn"), "old"); };
    const Case cases[] = {
        {"NoProfilesFolder",
         [](const kit::Sandbox& s) { fs::remove_all(s.profiles); },
         {u"backup", u"%1/new.cvn"},
         "",
         1,
         {error + texts::kBackupNoProfilesFolder}},
        {"EmptyFileName", {}, {u"backup", u" "}, "", 1, {error + texts::kBackupNoFileName}},
        {"ShortPassword",
         {},
         {u"backup", u"%1/new.cvn", u"--password-stdin"},
         "ab\n",
         1,
         {error + texts::kBackupPasswordLength}},
        {"PasswordsMustNotHoldQuotes",
         {},
         {u"backup", u"%1/new.cvn", u"--password-stdin"},
         "pass\"word\n",
         1,
         {error + texts::kPasswordQuote}},
        {"OverwriteNotAnswered",
         oldFile,
         {u"backup", u"%1/old.cvn"},
         "",
         3,
         {confirm + texts::OverwriteQuestion(u"%1/old.cvn"), texts::kNotAnsweredYes}},
        {"RestoreWhileFirefoxRuns",
         oldFile,
         {u"restore", u"%1/old.cvn", u"--yes"},
         "",
         1,
         {error + texts::kCloseFirefox}},
        {"RestoreMissingFile",
         {},
         {u"restore", u"%1/none.cvn", u"--yes"},
         "",
         1,
         {error + texts::FileNotExists(u"%1/none.cvn")}},
        {"RestoreIntoNoProfilesFolderNotAnswered",
         [&](const kit::Sandbox& s) {
             oldFile(s);
             fs::remove_all(s.profiles);
         },
         {u"restore", u"%1/old.cvn"},
         "",
         3,
         {confirm + texts::CreateProfilesFolderQuestion(u"%1/home/.config/mozilla/firefox"),
          texts::kNotAnsweredYes}},
        {"RestoreNotABackup",
         oldFile,
         {u"restore", u"%1/old.cvn", u"--yes"},
         "",
         1,
         {texts::kTesting, texts::kError, error + texts::kCannotRestore}},
        {"BackupInsideTheProfilesFolder",
         {},
         {u"backup", u"%1/home/.config/mozilla/firefox/daily/inside.cvn", u"--yes"},
         "",
         1,
         {error +
          texts::WithReason(texts::kCannotCreate,
                            texts::InsideProfilesFolder(u"%1/home/.config/mozilla/firefox"))}},
        // Bytes that are not the password typed: "ff fe fd" and "80 81 82"
        // would both become three U+FFFD, and 7-Zip takes no NUL.
        {"PasswordNotUtf8",
         {},
         {u"backup", u"%1/new.cvn", u"--password-stdin"},
         "\xff\xfe\xfd\n",
         1,
         {error + texts::kInputNotUtf8}},
        {"PasswordHoldingNul",
         {},
         {u"backup", u"%1/new.cvn", u"--password-stdin"},
         std::string("pass\0word\n", 10),
         1,
         {error + texts::kInputHoldsNul}},
        {"RestorePasswordNotUtf8",
         oldFile,
         {u"restore", u"%1/old.cvn", u"--password-stdin", u"--yes"},
         "\x80\x81\x82\n",
         1,
         {error + texts::kInputNotUtf8}},
        {"SchedulePasswordHoldingNul",
         {},
         {u"schedule", u"--daily", u"--to", u"%1", u"--keep", u"2", u"--password"},
         std::string("pass\0word\n", 10),
         1,
         {error + texts::kInputHoldsNul}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit::Sandbox sandbox; // its home is the child's
        ASSERT_TRUE(sandbox.UnpackFixture());
        if (c.setUp)
            c.setUp(sandbox);
        const std::u16string root = sandbox.root.path().u16string();
        const auto fill = [&root](std::u16string text) {
            for (std::size_t at; (at = text.find(u"%1")) != std::u16string::npos;)
                text.replace(at, 2, root);
            return text;
        };
        // Firefox's lock on a profile: the command line restores no more than the window.
        std::unique_ptr<kit::HeldLock> firefox;
        if (std::string_view(c.name) == "RestoreWhileFirefoxRuns")
            firefox = std::make_unique<kit::HeldLock>(kit::ProfileLockFile(AProfile(sandbox)));
        std::vector<std::u16string> arguments;
        for (const std::u16string& argument : c.arguments)
            arguments.push_back(fill(argument));
        const kit::FileTree before = kit::Snapshot(sandbox.root.path());

        const CommandRun run = RunCommandLine(arguments, c.input);

        EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
        std::size_t at = 0;
        for (const std::u16string& line : c.lines) {
            at = run.errors.find(Utf8(fill(line)) + "\n", at);
            EXPECT_NE(at, std::string::npos) << Utf8(fill(line)) << "\nin:\n" << run.errors;
        }
        EXPECT_EQ(kit::Difference(before, kit::Snapshot(sandbox.root.path())), "");
        EXPECT_EQ(run.output, "");
    }
}

// A backup with items left out and a password from standard input, then its
// restore into a new home, as the buttons make them.
TEST(CommandLineFlows, BackupAndRestoreWithAPasswordFromStandardInput) {
    kit::Sandbox sandbox;
    ASSERT_TRUE(sandbox.UnpackFixture());
    const kit::FileTree profiles = kit::Snapshot(sandbox.profiles);
    const fs::path backup = sandbox.File("profiles.cvn");

    const CommandRun backupRun = RunCommandLine({u"backup", backup.u16string(), u"--leave-out",
                                                 u"search,Saved Passwords", u"--password-stdin"},
                                                "s3cret pass\n");
    ASSERT_EQ(backupRun.exitCode, 0) << backupRun.errors;
    for (const char16_t* line : {texts::kBackingUp, texts::kDone})
        EXPECT_NE(backupRun.errors.find(Utf8(line) + "\n"), std::string::npos) << backupRun.errors;
    EXPECT_NE(backupRun.errors.find("Information: " + Utf8(texts::kBackupDone)), std::string::npos);
    EXPECT_EQ(backupRun.errors.find("s3cret"), std::string::npos);
    const auto entries = kit::ArchiveEntries(sandbox.Archiver(), backup, u"s3cret pass");
    ASSERT_FALSE(entries.empty());
    EXPECT_TRUE(kit::ArchiveEntries(sandbox.Archiver(), backup).empty()) << "names not encrypted";
    for (const fs::path& entry : entries) {
        const std::string name = entry.filename().string();
        EXPECT_FALSE(name.starts_with("search") || name == "key4.db" || name.starts_with("logins"))
            << name;
    }

    // No password, or the wrong one: the test fails, nothing is written. The
    // command line has no box to tick: it tells its own switch.
    sandbox.UseHome(sandbox.root / "new-home");
    const CommandRun none = RunCommandLine({u"restore", backup.u16string(), u"--yes"});
    EXPECT_EQ(none.exitCode, 1) << none.errors;
    EXPECT_NE(none.errors.find(Utf8(texts::kPasswordNeededOnCommandLine)), std::string::npos)
        << none.errors;
    EXPECT_EQ(none.errors.find(Utf8(texts::kPasswordNeeded)), std::string::npos) << none.errors;
    const CommandRun wrong =
        RunCommandLine({u"restore", backup.u16string(), u"--password-stdin", u"--yes"}, "not it\n");
    EXPECT_EQ(wrong.exitCode, 1) << wrong.errors;
    EXPECT_EQ(wrong.errors.find(Utf8(texts::kPasswordNeededOnCommandLine)), std::string::npos);
    EXPECT_NE(wrong.errors.find(Utf8(texts::kWrongPassword)), std::string::npos) << wrong.errors;
    EXPECT_TRUE(kit::Snapshot(sandbox.profiles).empty());

    const CommandRun restoreRun = RunCommandLine(
        {u"restore", backup.u16string(), u"--password-stdin", u"--yes"}, "s3cret pass\n");
    ASSERT_EQ(restoreRun.exitCode, 0) << restoreRun.errors;
    EXPECT_NE(restoreRun.errors.find("Information: " + Utf8(texts::kRestoreDone)),
              std::string::npos);
    kit::FileTree expected;
    for (const auto& [path, entry] : profiles) {
        const std::string name = path.filename().string();
        if (!(name.starts_with("search") || name == "key4.db" || name.starts_with("logins")))
            expected.emplace(path, entry);
    }
    kit::FileTree restored = kit::Snapshot(sandbox.profiles);
    restored.erase("profiles.ini"); // merged with the list of the new home
    expected.erase("profiles.ini");
    EXPECT_EQ(kit::Difference(expected, restored), "");
}

// Unlike the window, the command line backs up while Firefox has a profile
// open: a copy of the profiles taken meanwhile, without the lock files, in
// a private folder that goes with the run. Firefox's lock file, and the
// databases' logs, which their copies hold, are the only difference from
// the backup made once it has closed.
TEST(CommandLineFlows, WhileFirefoxRunsTheBackupIsOfACopyWithoutTheLockFiles) {
    kit::Sandbox sandbox;
    ASSERT_TRUE(sandbox.UnpackFixture());
    const fs::path profile = AProfile(sandbox);
    const fs::path whileOpen = sandbox.File("while-open.cvn");
    const fs::path closed = sandbox.File("closed.cvn");
    kit::FileTree before;
    {
        const kit::HeldLock firefox(kit::ProfileLockFile(profile));
        before = kit::Snapshot(sandbox.root.path());
        const CommandRun run = RunCommandLine({u"backup", whileOpen.u16string()});
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_NE(run.errors.find(Utf8(texts::kCopyingWhileFirefoxRuns) + "\n"), std::string::npos)
            << run.errors;
    }
    kit::FileTree after = kit::Snapshot(sandbox.root.path());
    ASSERT_EQ(after.erase(whileOpen.filename()), 1u);
    EXPECT_EQ(kit::Difference(before, after), "") << "the copy stayed behind";

    const CommandRun run = RunCommandLine({u"backup", closed.u16string()});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors.find(Utf8(texts::kCopyingWhileFirefoxRuns)), std::string::npos);
    std::set<fs::path> expected = kit::ArchiveEntries(sandbox.Archiver(), closed);
    for (const char* lockFile : {".parentlock", "lock"})
        ASSERT_EQ(expected.erase(profile.filename() / lockFile), 1u) << lockFile;
    // Each database's copy holds its log.
    std::erase_if(expected, [](const fs::path& entry) {
        const std::string name = entry.filename().string();
        return name.ends_with("-wal") || name.ends_with("-shm") || name.ends_with("-journal");
    });
    const std::set<fs::path> entries = kit::ArchiveEntries(sandbox.Archiver(), whileOpen);
    std::set<fs::path> onlyOne;
    std::set_symmetric_difference(entries.begin(), entries.end(), expected.begin(), expected.end(),
                                  std::inserter(onlyOne, onlyOne.end()));
    EXPECT_TRUE(onlyOne.empty()) << kit::Describe(onlyOne);
}

// A line of standard input is the password only when its bytes are text:
// UTF-8 at any length of sequence, no broken, overlong or surrogate one,
// no NUL.
TEST(CommandLineInput, ALineIsTakenOnlyAsUtf8WithoutNul) {
    const struct {
        std::string bytes;
        std::u16string refusal;
    } cases[] = {
        {"pass word", u""},
        {"p\xc3\xa4ssw\xc3\xb6rd \xe6\x9d\xb1", u""},
        {"\xf0\x90\x82\x80\xf0\x9f\x98\x80", u""}, // U+10080 U+1F600: pairs ending in DC80
        {"\xef\xbf\xbd", u""},                     // U+FFFD typed
        {"\xff\xfe\xfd", texts::kInputNotUtf8},
        {"\x80\x81\x82", texts::kInputNotUtf8},
        {"abc\xc3", texts::kInputNotUtf8},          // cut short
        {"\xc0\xaf", texts::kInputNotUtf8},         // overlong "/"
        {"\xed\xa0\x80", texts::kInputNotUtf8},     // a surrogate
        {"\xf4\x90\x80\x80", texts::kInputNotUtf8}, // above U+10FFFF
        {std::string("pass\0word", 9), texts::kInputHoldsNul},
        {std::string("\0", 1), texts::kInputHoldsNul},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        const cli::InputLine line = cli::LineOf(c.bytes);
        EXPECT_EQ(line.refusal, c.refusal);
        if (c.refusal.empty()) {
            EXPECT_EQ(platform::EncodeUtf8(line.text), c.bytes);
        }
    }
}

// On a terminal a run's progress is one bar redrawn in place; in a log or a
// pipe, a line for each tenth.
TEST(CommandLineOutput, ABarOnATerminalPlainLinesElsewhere) {
    for (const bool terminal : {true, false}) {
        std::FILE* stream = std::tmpfile();
        ASSERT_NE(stream, nullptr);
        cli::ConsoleOutput output(stream, terminal);
        output.Line(u"Backuping Firefox profile...");
        for (int percent : {0, 3, 12, 12, 57, 100})
            output.Percent(percent);
        output.Percent(std::nullopt);
        output.Line(u"Done.");
        std::rewind(stream);
        std::string written(4096, '\0');
        written.resize(std::fread(written.data(), 1, written.size(), stream));
        std::fclose(stream);
        const std::string bar = "\r[" + std::string(22, '#') + std::string(18, ' ') + "] 57%";
        EXPECT_EQ(written, terminal ? "Backuping Firefox profile...\n\r[" + std::string(40, ' ') +
                                          "] 0%\r[#" + std::string(39, ' ') + "] 3%\r[####" +
                                          std::string(36, ' ') + "] 12%" + bar + "\r[" +
                                          std::string(40, '#') + "] 100%\nDone.\n"
                                    : "Backuping Firefox profile...\n0%\n12%\n57%\n100%\nDone.\n");
    }
}

} // namespace

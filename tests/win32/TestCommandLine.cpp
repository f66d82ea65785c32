// The command line of the Windows program, as a script meets it: the real
// corvane-tool.exe (a window program) started with arguments and its
// streams redirected to a pipe, with the real 7z.exe, in the user's places.
// Usage errors and refusals with their exit codes and texts, in UTF-8; a
// backup and a restore with a password from standard input.

#include "ChildRun.h"
#include "FileTree.h"
#include "HeldLock.h"
#include "Sandbox.h"
#include "TempFolder.h"
#include "UserPlaces.h"
#include "WindowDriver.h"
#include "flows/ItemNames.h"
#include "flows/Texts.h"
#include "platform/Utf8.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace texts = flows::texts;

namespace {

namespace fs = std::filesystem;

using kit::Contents;
using kit::WriteFile;

std::string Utf8(const std::u16string& text) {
    return platform::EncodeUtf8(text);
}

class CommandLine : public testing::Test {
protected:
    kit::ProgramRun Run(const std::vector<std::u16string>& arguments,
                        const std::string& input = {}) {
        kit::ProgramRun run =
            kit::RunProgram(driver::BuildProgramFolder() / "corvane-tool.exe", arguments, input);
        EXPECT_TRUE(run.started && run.exitedNormally) << run.output;
        return run;
    }

    fs::path Profile() const { return places.profiles() / "abc.default-release"; }

    void WriteProfiles() {
        WriteFile(places.profiles() / "profiles.ini", "[Profile0]\r\nPath=abc.default-release\r\n");
        WriteFile(Profile() / "prefs.js", "user_pref(\"a\", 1);");
        WriteFile(Profile() / "places.sqlite", "history and bookmarks");
        WriteFile(Profile() / "cookies.sqlite", "cookies");
    }

    driver::UserPlaces places;
    kit::TempFolder temp{"corvane-commandline"};
};

TEST_F(CommandLine, UsageErrorsAndRefusalsTellTheirTextsAndExitCodes) {
    WriteProfiles();
    const std::u16string folder = temp.path().u16string();
    WriteFile(temp / "old.cvn", "the earlier backup");
    const std::u16string confirm = u"Confirm: ";
    const std::u16string seeHelp = texts::kSeeHelp;
    const std::u16string error = u"Error: ";
    const std::u16string profilesFolder = places.profiles().u16string();
    struct Case {
        std::vector<std::u16string> arguments;
        int exitCode;
        std::vector<std::u16string> lines; // in this order
        std::string input = {};
    } cases[] = {
        {{u"frobnicate"}, 2, {texts::UnknownCommand(u"frobnicate"), seeHelp}},
        {{u"backup"}, 2, {texts::MissingFileArgument(u"backup"), seeHelp}},
        {{u"backup", u"a.cvn", u"--leave-out", u"Cookies,Nope"},
         2,
         {texts::UnknownItem(u"Nope", flows::ItemNames()), seeHelp}},
        {{u"schedule", u"--daily", u"--keep", u"3"}, 2, {texts::kScheduleUsage, seeHelp}},
        {{u"--version"}, 0, {texts::VersionLine(u"1.0.0")}},
        {{u"backup", folder + u"\\old.cvn"},
         3,
         {confirm + texts::OverwriteQuestion(folder + u"\\old.cvn"), texts::kNotAnsweredYes}},
        // Beyond ASCII: the pipe gets UTF-8.
        {{u"restore", folder + u"\\Sicherung \u00fcber \u6708.cvn", u"--yes"},
         1,
         {error + texts::FileNotExists(folder + u"\\Sicherung \u00fcber \u6708.cvn")}},
        // Each later backup would hold it.
        {{u"backup", profilesFolder + u"\\abc.default-release\\inside.cvn", u"--yes"},
         1,
         {error +
          texts::WithReason(texts::kCannotCreate, texts::InsideProfilesFolder(profilesFolder))}},
        // Bytes on the pipe that are not the password typed.
        {{u"backup", folder + u"\\new.cvn", u"--password-stdin"},
         1,
         {error + texts::kInputNotUtf8},
         "\xff\xfe\xfd\r\n"},
        {{u"restore", folder + u"\\old.cvn", u"--password-stdin", u"--yes"},
         1,
         {error + texts::kInputHoldsNul},
         std::string("pass\0word\r\n", 11)},
    };
    const kit::FileTree before = kit::Snapshot(temp.path());
    const kit::FileTree profiles = kit::Snapshot(places.profiles());
    for (const Case& c : cases) {
        const kit::ProgramRun run = Run(c.arguments, c.input);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        std::size_t at = 0;
        for (const std::u16string& line : c.lines) {
            at = run.output.find(Utf8(line) + "\n", at);
            EXPECT_NE(at, std::string::npos) << Utf8(line) << "\nin:\n" << run.output;
        }
    }
    EXPECT_EQ(kit::Difference(before, kit::Snapshot(temp.path())), "");
    EXPECT_EQ(kit::Difference(profiles, kit::Snapshot(places.profiles())), "");
}

TEST_F(CommandLine, BackupAndRestoreWithAPasswordFromStandardInput) {
    WriteProfiles();
    const fs::path backup = temp / "profiles backup.cvn";
    const std::string password = "s3cret p\xc3\xa4ss"; // UTF-8, as a pipe carries it

    const kit::ProgramRun made =
        Run({u"backup", backup.u16string(), u"--leave-out", u"cookies", u"--password-stdin"},
            password + "\r\n");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    for (const std::u16string& line :
         {std::u16string(texts::kBackingUp), std::u16string(texts::kDone),
          u"Information: " + std::u16string(texts::kBackupDone)})
        EXPECT_NE(made.output.find(Utf8(line) + "\n"), std::string::npos) << made.output;
    EXPECT_EQ(made.output.find("s3cret"), std::string::npos);
    const fs::path archiver = driver::BuildProgramFolder() / "7z.exe";
    const auto entries = kit::ArchiveEntries(archiver, backup, platform::DecodeUtf8(password));
    EXPECT_EQ(entries.count(fs::path("abc.default-release") / "prefs.js"), 1u)
        << kit::Describe(entries);
    EXPECT_EQ(entries.count(fs::path("abc.default-release") / "cookies.sqlite"), 0u);
    EXPECT_TRUE(kit::ArchiveEntries(archiver, backup).empty()) << "names not encrypted";

    WriteFile(Profile() / "prefs.js", "changed");
    const kit::FileTree changed = kit::Snapshot(places.profiles());
    const kit::ProgramRun wrong =
        Run({u"restore", backup.u16string(), u"--password-stdin", u"--yes"}, "not it\n");
    EXPECT_EQ(wrong.exitCode, 1) << wrong.output;
    EXPECT_NE(wrong.output.find(Utf8(texts::kWrongPassword)), std::string::npos) << wrong.output;
    EXPECT_EQ(kit::Difference(changed, kit::Snapshot(places.profiles())), "");

    const kit::ProgramRun restored =
        Run({u"restore", backup.u16string(), u"--password-stdin", u"--yes"}, password + "\n");
    ASSERT_EQ(restored.exitCode, 0) << restored.output;
    EXPECT_NE(restored.output.find("Information: " + Utf8(texts::kRestoreDone)), std::string::npos)
        << restored.output;
    EXPECT_EQ(Contents(Profile() / "prefs.js"), "user_pref(\"a\", 1);");
}

// corvane-tool.com, which a command prompt runs for "corvane-tool", with
// its streams a pipe: the program's exit code and output come through it,
// and arguments with blanks and beyond ASCII reach the program as given.
TEST_F(CommandLine, TheConsoleLauncherPassesArgumentsExitCodeAndOutputThrough) {
    const fs::path launcher = driver::BuildProgramFolder() / "corvane-tool.com";
    const std::u16string odd = u"say hi \u00fcber \u6708";
    const std::u16string missing = temp.path().u16string() + u"\\Sicherung \u00fcber \u6708.cvn";
    struct Case {
        std::vector<std::u16string> arguments;
        int exitCode;
        std::u16string line;
    } cases[] = {
        {{u"--version"}, 0, texts::VersionLine(u"1.0.0")},
        {{odd}, 2, texts::UnknownCommand(odd)},
        {{u"restore", missing, u"--yes"}, 1, u"Error: " + texts::FileNotExists(missing)},
    };
    for (const Case& c : cases) {
        const kit::ProgramRun run = kit::RunProgram(launcher, c.arguments);
        ASSERT_TRUE(run.started && run.exitedNormally) << run.output;
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_NE(run.output.find(Utf8(c.line) + "\n"), std::string::npos)
            << Utf8(c.line) << "\nin:\n"
            << run.output;
    }
}

// Unlike the window, the command line backs up while Firefox has a profile
// open: a copy of the profiles without the lock file, which goes with the run.
TEST_F(CommandLine, WhileFirefoxRunsTheBackupIsOfACopyWithoutTheLockFile) {
    WriteProfiles();
    WriteFile(Profile() / "parent.lock", "");
    const fs::path backup = temp / "while-open.cvn";
    {
        const kit::HeldLock firefox(kit::ProfileLockFile(Profile()));
        const kit::ProgramRun run = Run({u"backup", backup.u16string()});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find(Utf8(texts::kCopyingWhileFirefoxRuns) + "\n"), std::string::npos)
            << run.output;
    }
    const auto entries = kit::ArchiveEntries(driver::BuildProgramFolder() / "7z.exe", backup);
    for (const char* name : {"prefs.js", "places.sqlite", "cookies.sqlite"})
        EXPECT_EQ(entries.count(fs::path("abc.default-release") / name), 1u)
            << name << kit::Describe(entries);
    EXPECT_EQ(entries.count(fs::path("abc.default-release") / "parent.lock"), 0u);
    std::vector<fs::path> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(temp.path()))
        left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<fs::path>{"while-open.cvn"}) << "the copy stayed behind";
}

// The program with its output to a pipe whose reader has gone, as after
// `| more` was closed: each write fails with ERROR_NO_DATA. Its exit code.
DWORD RunWithOutputGone(const std::vector<std::wstring>& arguments) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE reading = nullptr, writing = nullptr;
    EXPECT_TRUE(CreatePipe(&reading, &writing, &inherited, 0));
    CloseHandle(reading);
    const HANDLE nothing = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       &inherited, OPEN_EXISTING, 0, nullptr);
    std::wstring line =
        L"\"" + (driver::BuildProgramFolder() / "corvane-tool.exe").wstring() + L"\"";
    for (const std::wstring& argument : arguments)
        line += L" \"" + argument + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nothing;
    startup.hStdOutput = writing;
    startup.hStdError = writing;
    PROCESS_INFORMATION process{};
    const bool started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    EXPECT_TRUE(started);
    CloseHandle(writing);
    CloseHandle(nothing);
    DWORD exitCode = 0;
    if (started) {
        EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
        GetExitCodeProcess(process.hProcess, &exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    return exitCode;
}

// An output nobody reads any more ends a backup as a stop does, with exit
// code 1: the copy of the profiles taken while Firefox holds one and the
// unfinished file go, the earlier backup stays. --version fails alike.
TEST_F(CommandLine, AnOutputPipeWithoutAReaderEndsTheRunAsAStop) {
    WriteProfiles();
    WriteFile(Profile() / "parent.lock", "");
    const fs::path backup = temp / "old.cvn";
    WriteFile(backup, "the earlier backup");
    const kit::FileTree profiles = kit::Snapshot(places.profiles());
    for (const bool firefoxRuns : {true, false}) {
        SCOPED_TRACE(firefoxRuns ? "Firefox runs" : "Firefox closed");
        std::optional<kit::HeldLock> firefox;
        if (firefoxRuns)
            firefox.emplace(kit::ProfileLockFile(Profile()));
        EXPECT_EQ(RunWithOutputGone({L"--version"}), 1u);
        EXPECT_EQ(RunWithOutputGone({L"backup", backup.wstring(), L"--yes"}), 1u);
        EXPECT_EQ(Contents(backup), "the earlier backup");
        std::vector<fs::path> left;
        for (const fs::directory_entry& entry : fs::directory_iterator(temp.path()))
            left.push_back(entry.path().filename());
        EXPECT_EQ(left, std::vector<fs::path>{"old.cvn"});
    }
    EXPECT_EQ(kit::Difference(profiles, kit::Snapshot(places.profiles())), "");
}

// The screen of the test's own console, line by line, with the blanks
// that end each line dropped.
std::u16string ConsoleScreen() {
    const HANDLE screen =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(screen, &info);
    std::u16string text;
    for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row) {
        std::wstring line(static_cast<std::size_t>(info.dwSize.X), L' ');
        DWORD read = 0;
        ReadConsoleOutputCharacterW(screen, line.data(), static_cast<DWORD>(line.size()),
                                    COORD{0, row}, &read);
        line.resize(read);
        while (!line.empty() && line.back() == L' ')
            line.pop_back();
        text += std::u16string(line.begin(), line.end()) + u"\n";
    }
    CloseHandle(screen);
    return text;
}

// Keys typed at the test's console, for the program to read.
void Type(const std::wstring& keys) {
    const HANDLE input =
        CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    std::vector<INPUT_RECORD> records;
    for (const wchar_t key : keys)
        for (const BOOL down : {TRUE, FALSE}) {
            INPUT_RECORD record{};
            record.EventType = KEY_EVENT;
            record.Event.KeyEvent.bKeyDown = down;
            record.Event.KeyEvent.wRepeatCount = 1;
            record.Event.KeyEvent.uChar.UnicodeChar = key;
            record.Event.KeyEvent.wVirtualKeyCode = key == L'\r' ? VK_RETURN : 0;
            records.push_back(record);
        }
    DWORD written = 0;
    WriteConsoleInputW(input, records.data(), static_cast<DWORD>(records.size()), &written);
    CloseHandle(input);
}

// A program of the build folder started from the test's console, nothing
// redirected, as from a command prompt.
PROCESS_INFORMATION StartAtConsole(const char* program, const std::wstring& arguments) {
    std::wstring line =
        L"\"" + (driver::BuildProgramFolder() / program).wstring() + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    EXPECT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &process));
    return process;
}

// Its exit code, once it has ended.
DWORD ExitCodeOf(const PROCESS_INFORMATION& process) {
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return exitCode;
}

int RunAtConsole(const char* program, const std::wstring& arguments) {
    return static_cast<int>(ExitCodeOf(StartAtConsole(program, arguments)));
}

// Ctrl+C to every process of the console, which the test itself lets pass
// (set after the start, as the next program would inherit it); the exit
// code of the one started.
DWORD InterruptAndWaitFor(const PROCESS_INFORMATION& process) {
    SetConsoleCtrlHandler(nullptr, TRUE);
    EXPECT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    const DWORD exitCode = ExitCodeOf(process);
    SetConsoleCtrlHandler(nullptr, FALSE);
    return exitCode;
}

// Started from a console with nothing redirected, as from a command prompt:
// the program writes to that console, in UTF-16, and a password typed
// there is not shown.
TEST_F(CommandLine, StartedFromAConsoleItWritesThereAndHidesThePassword) {
    FreeConsole();
    ASSERT_TRUE(AllocConsole());
    // Wide enough that no line of the program's wraps.
    const HANDLE buffer =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_TRUE(SetConsoleScreenBufferSize(buffer, COORD{400, 100}));
    CloseHandle(buffer);
    WriteProfiles();
    const std::u16string missing = temp.path().u16string() + u"\\Sicherung \u00fcber \u6708.cvn";
    const auto runAtConsole = [](const std::wstring& arguments) {
        return RunAtConsole("corvane-tool.exe", arguments);
    };

    EXPECT_EQ(
        runAtConsole(L"restore \"" + std::wstring(missing.begin(), missing.end()) + L"\" --yes"),
        1);
    EXPECT_NE(ConsoleScreen().find(u"Error: " + texts::FileNotExists(missing)),
              std::u16string::npos)
        << Utf8(ConsoleScreen());

    Type(L"Qx7Zw!9\r");
    const fs::path backup = temp / "typed.cvn";
    EXPECT_EQ(runAtConsole(L"backup \"" + backup.wstring() + L"\" --password-stdin"), 0);
    const std::u16string screen = ConsoleScreen();
    EXPECT_NE(screen.find(texts::kBackupDone), std::u16string::npos) << Utf8(screen);
    EXPECT_EQ(screen.find(u"Qx7Zw"), std::u16string::npos) << Utf8(screen);
    EXPECT_FALSE(
        kit::ArchiveEntries(driver::BuildProgramFolder() / "7z.exe", backup, u"Qx7Zw!9").empty());
    FreeConsole();
}

// Ctrl+C while the password is typed at the console, which does not show
// it: the console shows typing again once the program has ended.
TEST_F(CommandLine, AnInterruptAtThePasswordPromptShowsTypingAgain) {
    FreeConsole();
    ASSERT_TRUE(AllocConsole());
    const HANDLE input =
        CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD mode = 0;
    ASSERT_TRUE(GetConsoleMode(input, &mode));
    ASSERT_TRUE(mode & ENABLE_ECHO_INPUT);
    const PROCESS_INFORMATION process = StartAtConsole(
        "corvane-tool.exe", L"backup \"" + (temp / "typed.cvn").wstring() + L"\" --password-stdin");
    // The prompt: typing is hidden.
    EXPECT_TRUE(
        driver::WaitFor([&] { return GetConsoleMode(input, &mode) && !(mode & ENABLE_ECHO_INPUT); },
                        std::chrono::milliseconds(60000)));
    InterruptAndWaitFor(process);

    ASSERT_TRUE(GetConsoleMode(input, &mode));
    EXPECT_TRUE(mode & ENABLE_ECHO_INPUT);
    EXPECT_FALSE(fs::exists(temp / "typed.cvn"));
    CloseHandle(input);
    FreeConsole();
}

// Through corvane-tool.com at a console: the program writes to the
// launcher's console, reads the password typed there without showing it,
// and its exit code is the launcher's.
TEST_F(CommandLine, TheConsoleLauncherSharesItsConsoleWithTheProgram) {
    FreeConsole();
    ASSERT_TRUE(AllocConsole());
    WriteProfiles();
    Type(L"Lm4Kp#2\r");
    const fs::path backup = temp / "through launcher.cvn";
    EXPECT_EQ(
        RunAtConsole("corvane-tool.com", L"backup \"" + backup.wstring() + L"\" --password-stdin"),
        0);
    const std::u16string screen = ConsoleScreen();
    EXPECT_NE(screen.find(texts::kBackupDone), std::u16string::npos) << Utf8(screen);
    EXPECT_EQ(screen.find(u"Lm4Kp"), std::u16string::npos) << Utf8(screen);
    EXPECT_FALSE(
        kit::ArchiveEntries(driver::BuildProgramFolder() / "7z.exe", backup, u"Lm4Kp#2").empty());
    // As typed at a prompt: quotes inside an argument and a closing backslash
    // come through the raw command line untouched.
    EXPECT_EQ(RunAtConsole("corvane-tool.com", L"\"say \\\"hi\\\" \u00fcber \u6708\\\\\""), 2);
    const std::u16string odd = u"say \"hi\" \u00fcber \u6708\\";
    EXPECT_NE(ConsoleScreen().find(texts::UnknownCommand(odd)), std::u16string::npos)
        << Utf8(ConsoleScreen());
    FreeConsole();
}

// Ctrl+C at the console while 7-Zip writes: the run stops as the
// window's Stop does, the earlier backup stays and nothing else is left.
// Through corvane-tool.com as well: the launcher outlasts the interrupt and
// hands back the program's exit code.
TEST_F(CommandLine, AnInterruptAtTheConsoleStopsTheRunAndKeepsTheOldFile) {
    WriteProfiles();
    std::mt19937_64 random(7);
    std::string noise(32 << 20, '\0');
    for (std::size_t i = 0; i + 8 <= noise.size(); i += 8) {
        const std::uint64_t value = random();
        std::memcpy(&noise[i], &value, 8);
    }
    WriteFile(Profile() / "big.sqlite", noise);
    const fs::path backup = temp / "old.cvn";

    for (const char* program : {"corvane-tool.exe", "corvane-tool.com"}) {
        SCOPED_TRACE(program);
        FreeConsole();
        ASSERT_TRUE(AllocConsole());
        WriteFile(backup, "the earlier backup");
        const PROCESS_INFORMATION process =
            StartAtConsole(program, L"backup \"" + backup.wstring() + L"\" --yes");
        // Under way once the bar shows 7-Zip's first percent.
        const bool underWay = driver::WaitFor(
            [] {
                const std::u16string screen = ConsoleScreen();
                const std::size_t bar = screen.find(u"] ");
                return bar != std::u16string::npos && screen.compare(bar, 4, u"] 0%") != 0;
            },
            std::chrono::milliseconds(60000));
        EXPECT_TRUE(underWay) << Utf8(ConsoleScreen());
        const DWORD exitCode = InterruptAndWaitFor(process);

        EXPECT_EQ(exitCode, 1u);
        EXPECT_NE(ConsoleScreen().find(texts::kStopped), std::u16string::npos)
            << Utf8(ConsoleScreen());
        EXPECT_TRUE(Contents(backup) == "the earlier backup");
        std::vector<fs::path> left;
        for (const fs::directory_entry& entry : fs::directory_iterator(temp.path()))
            left.push_back(entry.path().filename());
        EXPECT_EQ(left, std::vector<fs::path>{"old.cvn"});
        FreeConsole();
    }
}

} // namespace

// The Windows archiver, 7z.exe with 7z.dll from the program folder, under
// Wine: the installation checks on the real files, and backup, test and
// extract runs of a small profiles tree through the full command line that
// the argument strings and the launch plan give on Windows.

#include "HeldByOtherProcess.h"
#include "archiver/ArchiverBytes.h"
#include "archiver/ArchiverCommand.h"
#include "archiver/ByteProbe.h"
#include "archiver/FileSize.h"
#include "flows/ExclusionSwitches.h"
#include "platform/FileOps.h"
#include "platform/Locations.h"
#include "platform/Paths.h"
#include "platform/windows/ChildProcess.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::u16string kProgramFolder = platform::FolderPartOf(platform::ExecutablePath());

class TempFolder {
public:
    TempFolder() {
        path_ =
            fs::temp_directory_path() / ("corvane-7z-" + std::to_string(std::random_device{}()));
        fs::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }
    std::u16string text() const { return path_.u16string(); }

private:
    fs::path path_;
};

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteAll(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// ---------------------------------------------------------------------------
// The installation checks, as the window makes them, on the real files

bool Installed(const std::u16string& folder) {
    bool installed = platform::FileExists(folder + u"7z.exe");
    installed = platform::FileExists(folder + u"7z.dll") && installed;
    return archiver::MatchArchiverBytes(folder + u"7z.exe", archiver::kArchiverBytes) && installed;
}

struct InstallationCase {
    const char* name;
    std::function<void(const fs::path& folder)> spoil;
    bool installed;
};

std::ostream& operator<<(std::ostream& out, const InstallationCase& c) {
    return out << c.name;
}

void FlipByte(const fs::path& file, std::size_t at) {
    std::string bytes = ReadAll(file);
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
    WriteAll(file, bytes);
}

const InstallationCase kInstallationCases[] = {
    {"AsDelivered", [](const fs::path&) {}, true},
    {"ProgramMissing", [](const fs::path& f) { fs::remove(f / "7z.exe"); }, false},
    {"LibraryMissing", [](const fs::path& f) { fs::remove(f / "7z.dll"); }, false},
    {"LibraryIsAFolder",
     [](const fs::path& f) {
         fs::remove(f / "7z.dll");
         fs::create_directory(f / "7z.dll");
     },
     false},
    {"LibraryInPlaceOfTheProgram",
     [](const fs::path& f) {
         fs::remove(f / "7z.exe");
         fs::copy_file(f / "7z.dll", f / "7z.exe");
     },
     false},
    {"FirstProbeByteChanged",
     [](const fs::path& f) {
         FlipByte(f / "7z.exe", archiver::kProbeBlockOffset + archiver::kProbePositions[0]);
     },
     false},
    {"LastProbeByteChanged",
     [](const fs::path& f) {
         FlipByte(f / "7z.exe", archiver::kProbeBlockOffset + archiver::kProbePositions[3]);
     },
     false},
    {"ProgramCutTo8192", [](const fs::path& f) { fs::resize_file(f / "7z.exe", 8192); }, true},
    {"ProgramCutTo8191", [](const fs::path& f) { fs::resize_file(f / "7z.exe", 8191); }, false},
};

class WindowsInstallation : public testing::TestWithParam<InstallationCase> {};

TEST_P(WindowsInstallation, ChecksOnTheDeliveredFiles) {
    TempFolder folder;
    for (const char* part : {"7z.exe", "7z.dll"})
        fs::copy_file(fs::path(kProgramFolder) / part, folder.path() / part);
    GetParam().spoil(folder.path());
    EXPECT_EQ(Installed(folder.text() + u"\\"), GetParam().installed);
}

INSTANTIATE_TEST_SUITE_P(Installation, WindowsInstallation, testing::ValuesIn(kInstallationCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WindowsInstallationProbe, ProgramHeldWithoutSharingCannotBeProbed) {
    EXPECT_TRUE(Installed(kProgramFolder));
    TempFolder folder;
    const fs::path program = folder.path() / "7z.exe";
    fs::copy_file(fs::path(kProgramFolder) / "7z.exe", program);
    {
        const HeldByOtherProcess held(u"lock", program.u16string());
        EXPECT_TRUE(platform::FileExists(program.u16string()));
        EXPECT_FALSE(archiver::MatchArchiverBytes(program.u16string(), archiver::kArchiverBytes));
    }
    EXPECT_TRUE(archiver::MatchArchiverBytes(program.u16string(), archiver::kArchiverBytes));
}

// ---------------------------------------------------------------------------
// The full command line

struct CommandLineCase {
    const char* name;
    std::u16string program;
    std::vector<std::u16string> arguments;
    std::optional<std::u16string> line;
};

// 7-Zip's own split of a command line: blanks separate outside double
// quotes, a double quote groups and is dropped, there are no escapes.
std::vector<std::u16string> SplitLikeTheArchiver(const std::u16string& line) {
    std::vector<std::u16string> arguments;
    std::u16string current;
    bool quoted = false, inArgument = false;
    for (const char16_t c : line) {
        if (c == u'"') {
            quoted = !quoted;
            inArgument = true;
        } else if ((c == u' ' || c == u'\t') && !quoted) {
            if (inArgument)
                arguments.push_back(std::exchange(current, {}));
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument)
        arguments.push_back(current);
    return arguments;
}

TEST(WindowsCommandLine, QuotesWhatTheArchiversSplitWouldBreak) {
    const std::u16string program = u"C:\\Program Files\\Corvane\\7z.exe";
    const CommandLineCase cases[] = {
        {"names with blanks, wildcards, switches",
         program,
         {u"a", u"-r", u"-xr!cookies*.*", u"-p", u"--", u"C:\\My Backups\\f.cvn",
          u"C:\\Profiles\\*.*"},
         u"\"C:\\Program Files\\Corvane\\7z.exe\" a -r -xr!cookies*.* -p -- "
         u"\"C:\\My Backups\\f.cvn\" C:\\Profiles\\*.*"},
        {"an -o switch with a blank",
         program,
         {u"x", u"-oC:\\a b"},
         u"\"C:\\Program Files\\Corvane\\7z.exe\" x \"-oC:\\a b\""},
        {"empty and tabbed arguments",
         u"7z.exe",
         {u"", u"a\tb", u"\u00e9\u6771"},
         u"\"7z.exe\" \"\" \"a\tb\" \u00e9\u6771"},
        {"no arguments", u"7z.exe", {}, u"\"7z.exe\""},
        {"a double quote cannot be carried", program, {u"t", u"a\" -sdel \"b"}, std::nullopt},
        {"nor in the program", u"C:\\\"x\\7z.exe", {u"t"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto line = platform::SplitLikeArchiverCommandLine(c.program, c.arguments);
        EXPECT_EQ(line, c.line);
        if (line) {
            // Split back by the archiver's rule, it gives the program and each argument.
            std::vector<std::u16string> expected{c.program};
            expected.insert(expected.end(), c.arguments.begin(), c.arguments.end());
            EXPECT_EQ(SplitLikeTheArchiver(*line), expected);
        }
    }
}

// ---------------------------------------------------------------------------
// Runs of the real archiver

// A file tree: relative path (generic form) to contents, "/" for a folder.
using Tree = std::map<std::string, std::string>;

// Long contents stand as their size and a hash, so that a failure stays readable.
std::string Summary(const std::string& contents) {
    if (contents.size() <= 64)
        return contents;
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : contents)
        hash = (hash ^ c) * 1099511628211ull;
    return std::to_string(contents.size()) + " bytes, hash " + std::to_string(hash);
}

Tree Summarised(Tree tree) {
    for (auto& entry : tree)
        entry.second = Summary(entry.second);
    return tree;
}

Tree ReadTree(const fs::path& root) {
    Tree tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::u8string name = entry.path().lexically_relative(root).generic_u8string();
        const std::string key(name.begin(), name.end());
        tree[key] = entry.is_directory() ? "/" : Summary(ReadAll(entry.path()));
    }
    return tree;
}

void WriteTree(const fs::path& root, const Tree& tree) {
    for (const auto& [name, contents] : tree) {
        const fs::path path = root / fs::path(std::u8string(name.begin(), name.end()));
        if (contents == "/") {
            fs::create_directories(path);
        } else {
            fs::create_directories(path.parent_path());
            WriteAll(path, contents);
        }
    }
}

std::string Noise(std::size_t size) {
    std::mt19937 noise(42);
    std::string bytes(size, '\0');
    for (auto& b : bytes)
        b = static_cast<char>(noise());
    return bytes;
}

// A profiles folder as Firefox leaves it, with names that the wildcard and
// the quoting must both get right: no dot, blanks, non-ASCII, empty ones.
const Tree kProfiles = {
    {"profiles.ini", "[Profile0]\r\nName=default-release\r\nPath=abc.default-release\r\n"},
    {"installs.ini", "[308046B0AF4A39CB]\r\nDefault=abc.default-release\r\n"},
    {"Crash Reports", "/"},
    {"Crash Reports/InstallTime20250101", "1735689600"},
    {"Crash Reports/store.json.mozlz4", "crash store"},
    {"Pending Pings", "/"},
    {"abc.default-release", "/"},
    {"abc.default-release/prefs.js", "user_pref(\"browser.startup.page\", 3);\n"},
    {"abc.default-release/places.sqlite", Noise(200000)},
    {"abc.default-release/cookies.sqlite", "cookie jar"},
    {"abc.default-release/cookies.sqlite-wal", "cookie log"},
    {"abc.default-release/lock", ""},
    {"abc.default-release/extensions", "/"},
    {"abc.default-release/storage", "/"},
    {"abc.default-release/storage/default", "/"},
    {"abc.default-release/storage/default/https+++example.org", "/"},
    {"abc.default-release/storage/default/https+++example.org/ls", "/"},
    {"abc.default-release/storage/default/https+++example.org/ls/data.sqlite", "local"},
    {"abc.default-release/Z\xc3\xbcrich \xe6\x9d\xb1\xe4\xba\xac.txt", "non-ASCII name"},
    {"x y.work", "/"},
    {"x y.work/cookies.sqlite", "another jar"},
    {"x y.work/search.json.mozlz4", "engines"},
};

const std::vector<std::string> kExcluded = {"abc.default-release/cookies.sqlite",
                                            "abc.default-release/cookies.sqlite-wal",
                                            "x y.work/cookies.sqlite"};

Tree Without(Tree tree, const std::vector<std::string>& names) {
    for (const auto& name : names)
        tree.erase(name);
    return tree;
}

struct ChildRun {
    bool started = false;
    unsigned long exitCode = 0; // valid when started
    std::string output;         // standard output and standard error, as written
};

// The program's launcher, waiting without a window.
ChildRun RunHidden(const std::u16string& commandLine, const std::string& input) {
    ChildRun run;
    platform::HiddenChild child;
    run.started = child.Start(commandLine, input);
    if (run.started)
        run.exitCode = child.Wait([&run](std::string_view output) { run.output.append(output); });
    return run;
}

class WindowsArchiverRun : public testing::Test {
protected:
    // The run as the window makes it: the password on standard input.
    ChildRun Run(const archiver::ArchiverCommand& command) {
        const auto line = platform::SplitLikeArchiverCommandLine(kProgramFolder + u"7z.exe",
                                                                 archiver::ArgumentsOf(command));
        EXPECT_TRUE(line.has_value());
        lastLine_ = line.value_or(u"");
        return Plain(lastLine_, archiver::InputOf(command));
    }

    static ChildRun Plain(const std::u16string& line, const std::string& input = {}) {
        ChildRun run = RunHidden(line, input);
        EXPECT_TRUE(run.started);
        return run;
    }

    TempFolder temp_;
    const std::u16string profiles_ = temp_.text() + u"\\Mozilla Firefox\\Profiles";
    const std::u16string backup_ = temp_.text() + u"\\My Backups\\profiles 1.cvn";
    std::u16string lastLine_;
};

TEST_F(WindowsArchiverRun, BackupTestAndRestoreASmallTree) {
    WriteTree(profiles_, kProfiles);
    fs::create_directories(fs::path(backup_).parent_path());

    const std::u16string password = u"p\u00e4ss w\u00f6rd";
    const auto backupCommand = archiver::ArchiverCommand::Add(
        backup_, {profiles_ + u"\\*"}, flows::ExclusionPatterns({firefox::ItemKind::Cookies}),
        password);

    const ChildRun backup = Run(backupCommand);
    // The exact line 7z.exe gets: no password on it, names after "--".
    EXPECT_EQ(lastLine_, u"\"" + kProgramFolder +
                             u"7z.exe\" a -t7z -mhe=on -r -xr!cookies*.* -p -sccUTF-8 "
                             u"-bsp1 -- \"" +
                             backup_ + u"\" \"" + profiles_ + u"\\*\"");
    ASSERT_EQ(backup.exitCode, 0u) << backup.output;
    ASSERT_TRUE(platform::FileExists(backup_));
    EXPECT_GT(archiver::FileSizeOf(backup_), 0u);
    // 7-Zip progress came through the pipe.
    EXPECT_NE(backup.output.find('%'), std::string::npos) << backup.output;

    // The password is in force: the listing fails without it or with another
    // one (and does not wait for one), passes with it.
    const auto list = [this](const std::optional<std::u16string>& with) {
        return Run(archiver::ArchiverCommand::List(backup_, with));
    };
    const ChildRun noPassword = list(std::nullopt);
    EXPECT_NE(noPassword.exitCode, 0u) << noPassword.output;
    const ChildRun wrong = list(u"pass w\u00f6rd");
    EXPECT_NE(wrong.exitCode, 0u) << wrong.output;
    const ChildRun listed = list(password);
    EXPECT_EQ(listed.exitCode, 0u) << listed.output;
    EXPECT_EQ(lastLine_, u"\"" + kProgramFolder +
                             u"7z.exe\" l -slt -t7z -spd -sccUTF-8 -bsp1 -- \"" + backup_ + u"\"");
    // The password read from standard input is the very one given on the
    // command line: its non-ASCII letters came through whole.
    const ChildRun direct = Plain(u"\"" + kProgramFolder +
                                  u"7z.exe\" t \"-pp\u00e4ss w\u00f6rd\" \"" + backup_ + u"\"");
    EXPECT_EQ(direct.exitCode, 0u) << direct.output;

    // Extracted into an empty folder: the whole tree, names without a dot
    // included, less the excluded files.
    const std::u16string fresh = temp_.text() + u"\\fresh";
    const ChildRun extract = Run(archiver::ArchiverCommand::Extract(backup_, fresh, password));
    EXPECT_EQ(extract.exitCode, 0u) << extract.output;
    EXPECT_EQ(ReadTree(fresh), Summarised(Without(kProfiles, kExcluded)));

    // Restored over the profiles folder after changes: the saved files come
    // back, overwritten without asking; what the backup left out, or what
    // came since, stays as it is.
    const fs::path profile = fs::path(profiles_) / "abc.default-release";
    WriteAll(profile / "prefs.js", "changed");
    fs::remove(profile / "places.sqlite");
    WriteAll(profile / "cookies.sqlite", "new cookies");
    WriteAll(profile / "new.txt", "since");
    fs::remove_all(fs::path(profiles_) / "Crash Reports");
    const ChildRun restore = Run(archiver::ArchiverCommand::Extract(backup_, profiles_, password));
    EXPECT_EQ(restore.exitCode, 0u) << restore.output;
    Tree expected = kProfiles;
    expected["abc.default-release/cookies.sqlite"] = "new cookies";
    expected["abc.default-release/new.txt"] = "since";
    EXPECT_EQ(ReadTree(profiles_), Summarised(expected));
}

// A lock of the run that a child started meanwhile holds too: once the
// program has let go, 7z.exe still holds it, until it ends.
TEST_F(WindowsArchiverRun, AChildHoldsTheRunsLocksUntilItEnds) {
    std::mt19937_64 random(7);
    std::string noise(32 << 20, '\0');
    for (std::size_t i = 0; i + 8 <= noise.size(); i += 8) {
        const std::uint64_t value = random();
        std::memcpy(&noise[i], &value, 8);
    }
    const fs::path big = temp_.path() / "big.bin";
    WriteAll(big, noise);
    const fs::path lock = temp_.path() / "lock";
    std::optional<platform::FileHold> hold = platform::FileHold::TryTake(lock);
    ASSERT_TRUE(hold);
    hold->ShareWithChildren();
    const auto line = platform::SplitLikeArchiverCommandLine(
        kProgramFolder + u"7z.exe", {u"a", u"-mx9", temp_.text() + u"\\big.7z", big.u16string()});
    ASSERT_TRUE(line);
    platform::HiddenChild child;
    ASSERT_TRUE(child.Start(*line, {}));
    hold->Release();
    EXPECT_FALSE(platform::FileHold::TryTake(lock)) << "7z.exe does not hold the lock";
    child.Terminate();
    child.Wait([](std::string_view) {});
    EXPECT_TRUE(platform::FileHold::TryTake(lock));
}

TEST_F(WindowsArchiverRun, FailuresGiveAnExitCodeOtherThanZero) {
    WriteTree(profiles_, kProfiles);
    // A missing archive, and a file that is no archive.
    const ChildRun missing = Run(archiver::ArchiverCommand::List(backup_, std::nullopt));
    EXPECT_NE(missing.exitCode, 0u) << missing.output;
    fs::create_directories(fs::path(backup_).parent_path());
    WriteAll(fs::path(backup_), "not an archive");
    const ChildRun broken = Run(archiver::ArchiverCommand::List(backup_, std::nullopt));
    EXPECT_NE(broken.exitCode, 0u) << broken.output;
    // A program that is not there does not start.
    EXPECT_FALSE(RunHidden(u"\"" + kProgramFolder + u"missing.exe\" t", "").started);
}

} // namespace

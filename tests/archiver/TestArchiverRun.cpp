// The archiver runner and the installation check, against the fake form and
// the real 7-Zip in a program folder of the test's own.

#include "FakeForm.h"
#include "FileTree.h"
#include "HangGuard.h"
#include "Sandbox.h"
#include "archiver/ArchiverRun.h"
#include "archiver/ArgumentStrings.h"
#include "archiver/ByteProbe.h"
#include "archiver/InstallationCheck.h"
#include "operations/PasswordRules.h"
#include "platform/FileError.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#ifndef _WIN32
#include "Socket.h"
#endif

namespace fs = std::filesystem;
using kit::FakeForm;

namespace {

constexpr int kBackupPage = 0;
constexpr int kRestorePage = 1;

std::string Noise(std::size_t size) {
    std::mt19937_64 noise(42);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const std::uint64_t value = noise();
        std::copy_n(reinterpret_cast<const char*>(&value), 8, bytes.begin() + std::ptrdiff_t(i));
    }
    return bytes;
}

class ArchiverRun : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(sandbox_.profiles / "abcd.default");
        Write("profiles.ini", "[General]\nStartWithLastProfile=1\n");
        Write("abcd.default/prefs.js", "user_pref(\"a\", 1);\n");
        Write("abcd.default/places.sqlite", std::string(50000, 'p'));
    }

    void Write(const fs::path& relative, const std::string& bytes) {
        fs::create_directories((sandbox_.profiles / relative).parent_path());
        kit::WriteFile(sandbox_.profiles / relative, bytes);
    }

    // 7z run directly, not through the runner.
    int Real7z(const std::vector<std::u16string>& arguments) {
        const kit::ProgramRun run = kit::RunProgram(sandbox_.Archiver(), arguments);
        return run.exitedNormally ? run.exitCode : -1;
    }

    // An archive of the profiles folder, made by the real 7z directly.
    fs::path MakeArchive(const fs::path& name, const std::u16string& password = {}) {
        const fs::path archive = sandbox_.File(name);
        std::vector<std::u16string> arguments{u"a", u"-r"};
        if (!password.empty())
            arguments.push_back(u"-p" + password);
        arguments.insert(arguments.end(),
                         {u"--", archive.u16string(), (sandbox_.profiles / "*.*").u16string()});
        return Real7z(arguments) == 0 ? archive : fs::path();
    }

    bool Run(int page, const std::u16string& arguments, bool testRun) {
        form_.SetActivePage(page);
        return archiver::RunArchiver(form_, sandbox_.AppPath(), arguments, testRun);
    }

    std::u16string ProgressText() const {
        return form_.Text(form_.ActivePage() == kBackupPage ? "BackupLabel" : "RestoreLabel");
    }

    // What every run leaves, whatever its outcome: no busy cursor, no bar.
    void ExpectCleanedUp() const {
        EXPECT_EQ(form_.busyDepth, 0);
        EXPECT_FALSE(form_.busyWentNegative);
        EXPECT_FALSE(form_.State("BackupProgressBar").visible);
        EXPECT_FALSE(form_.State("RestoreProgressBar").visible);
    }

    kit::Sandbox sandbox_;
    FakeForm form_;
};

enum class Setup {
    Real,
    NoArchiver,
    FileInThePath, // 7z cannot make the archive below a plain file: exit code 2
    BrokenArchive,
    NotCompleted, // exit code 0, but what the run made does not stand
};

struct OutcomeCase {
    const char* name;
    int page;
    bool testRun;
    Setup setup;
    bool result;
    std::u16string progressText;
    std::optional<ui::BoxKind> boxKind;
    std::u16string boxText;
};

std::ostream& operator<<(std::ostream& out, const OutcomeCase& c) {
    return out << c.name;
}

using archiver::FailureCause;
using ui::BoxKind;

// Every row of the outcome tables of both pages.
const OutcomeCase kOutcomes[] = {
    {"BackupCannotStart", kBackupPage, false, Setup::NoArchiver, false, u"Error.", BoxKind::Error,
     u"Failed to backup archive."},
    {"BackupWritten", kBackupPage, false, Setup::Real, true, u"Done.", BoxKind::Information,
     u"Create a Firefox backup completed successfully."},
    {"BackupExitNotZero", kBackupPage, false, Setup::FileInThePath, false, u"Error.",
     BoxKind::Error, u"Can not create backup file."},
    {"BackupExitZeroNotCompleted", kBackupPage, false, Setup::NotCompleted, false, u"Error.",
     BoxKind::Error, u"Can not create backup file."},
    {"TestCannotStart", kRestorePage, true, Setup::NoArchiver, false, u"Error.", BoxKind::Error,
     u"Failed to test archive."},
    {"TestExitNotZero", kRestorePage, true, Setup::BrokenArchive, false, u"Error.", BoxKind::Error,
     archiver::CannotRestoreText(FailureCause::Damaged)},
    {"TestPassed", kRestorePage, true, Setup::Real, true, u"Complete the test archive.",
     std::nullopt, u""},
    {"ExtractCannotStart", kRestorePage, false, Setup::NoArchiver, false, u"Error.", BoxKind::Error,
     u"Failed to restore archive."},
    {"ExtractExitNotZero", kRestorePage, false, Setup::BrokenArchive, false, u"Error.",
     BoxKind::Error, archiver::CannotRestoreText(FailureCause::Damaged)},
    {"Extracted", kRestorePage, false, Setup::Real, true, u"Done.", BoxKind::Information,
     u"Restore the Firefox backup completed successfully."},
};

class RunOutcome : public ArchiverRun, public testing::WithParamInterface<OutcomeCase> {};

TEST_P(RunOutcome, TellsTheOutcomeOnItsPage) {
    const OutcomeCase& c = GetParam();
    fs::path backupFile = sandbox_.File("backup.cvn");
    if (c.page == kRestorePage) {
        backupFile = MakeArchive("backup.cvn");
        ASSERT_FALSE(backupFile.empty());
        fs::remove(sandbox_.profiles / "abcd.default" / "prefs.js"); // the extract brings it back
    }
    switch (c.setup) {
    case Setup::Real:
        break;
    case Setup::NoArchiver:
        ASSERT_TRUE(fs::remove(sandbox_.Archiver()));
        break;
    case Setup::FileInThePath:
        kit::WriteFile(sandbox_.File("plain"), "");
        backupFile = sandbox_.File("plain") / "backup.cvn";
        break;
    case Setup::BrokenArchive:
        fs::resize_file(backupFile, fs::file_size(backupFile) / 2);
        break;
    case Setup::NotCompleted:
        break;
    }

    std::u16string arguments;
    if (c.page == kBackupPage) {
        form_.SetText("BackupFileEdit", backupFile.u16string());
        arguments =
            archiver::BackupArguments(backupFile.u16string(), sandbox_.ProfilesText(), u"", u"");
    } else {
        arguments = c.testRun ? archiver::TestArguments(backupFile.u16string(), u"")
                              : archiver::ExtractArguments(sandbox_.ProfilesText(),
                                                           backupFile.u16string(), u"");
    }

    form_.SetActivePage(c.page);
    const auto completes = [&c] { return c.setup != Setup::NotCompleted; };
    EXPECT_EQ(archiver::RunArchiver(form_, sandbox_.AppPath(), arguments, c.testRun, completes),
              c.result);
    EXPECT_EQ(ProgressText(), c.progressText);
    if (!c.boxKind) {
        EXPECT_TRUE(form_.boxes.empty());
    } else {
        ASSERT_EQ(form_.boxes.size(), 1u);
        EXPECT_EQ(form_.boxes[0].kind, *c.boxKind);
        EXPECT_EQ(form_.boxes[0].text, c.boxText);
        EXPECT_EQ(form_.boxes[0].buttons, ui::BoxButtons(ui::BoxButton::OK));
        // The hourglass stays until the closing box has been answered.
        EXPECT_TRUE(form_.boxes[0].busy);
    }
    ExpectCleanedUp();

    if (c.result && c.page == kBackupPage) {
        EXPECT_EQ(Real7z({u"t", u"--", backupFile.u16string()}), 0);
    }
    if (c.result && c.page == kRestorePage && !c.testRun) {
        EXPECT_TRUE(fs::exists(sandbox_.profiles / "abcd.default" / "prefs.js"));
    }
}

INSTANTIATE_TEST_SUITE_P(Outcomes, RunOutcome, testing::ValuesIn(kOutcomes),
                         [](const auto& info) { return std::string(info.param.name); });

// An error of the file layer while the run's work is checked passes out of
// the runner after its clean-up, and no box of the runner's own comes first.
TEST_F(ArchiverRun, FileLayerErrorAfterTheRunPassesOutAfterTheCleanUp) {
    const fs::path backupFile = sandbox_.File("backup.cvn");
    form_.SetText("BackupFileEdit", backupFile.u16string());
    form_.SetActivePage(kBackupPage);
    const auto arguments =
        archiver::BackupArguments(backupFile.u16string(), sandbox_.ProfilesText(), u"", u"");
    const auto sizeFails = []() -> bool {
        throw platform::FileError::About("Can not read the size of", u"backup.cvn", 5);
    };

    EXPECT_THROW(archiver::RunArchiver(form_, sandbox_.AppPath(), arguments, false, sizeFails),
                 platform::FileError);
    ExpectCleanedUp();
    EXPECT_TRUE(form_.boxes.empty());
    EXPECT_EQ(form_.Text("BackupLabel"), u"Backuping Firefox profile...");
}

// Full command lines of exactly 512 and 5000 characters run unchanged: the
// exclusion pattern that pads them reaches 7z whole and takes effect.
TEST_F(ArchiverRun, LongCommandLinesRunWhole) {
    for (const std::size_t length : {std::size_t(512), std::size_t(5000)}) {
        SCOPED_TRACE(length);
        const fs::path backupFile = sandbox_.File("long" + std::to_string(length) + ".cvn");
        form_.SetText("BackupFileEdit", backupFile.u16string());
        const auto build = [&](std::size_t padding) {
            const std::u16string pattern = u"prefs" + std::u16string(padding, u'*') + u".js";
            return archiver::BackupArguments(backupFile.u16string(), sandbox_.ProfilesText(),
                                             u" -xr!\"" + pattern + u"\" ", u"");
        };
        // "PROGRAM FOLDER\7z" ARGUMENTS
        const auto fullLength = [&](const std::u16string& arguments) {
            return 1 + sandbox_.AppPath().size() + std::u16string(archiver::kArchiverName).size() +
                   2 + arguments.size();
        };
        const std::size_t base = fullLength(build(0));
        ASSERT_LT(base, length);
        const std::u16string arguments = build(length - base);
        ASSERT_EQ(fullLength(arguments), length);

        EXPECT_TRUE(Run(kBackupPage, arguments, false));
        EXPECT_EQ(ProgressText(), u"Done.");
        // The pattern left out prefs.js and nothing else.
        const auto entries = kit::ArchiveEntries(sandbox_.Archiver(), backupFile);
        EXPECT_TRUE(entries.contains(fs::path("abcd.default") / "places.sqlite"))
            << kit::Describe(entries);
        EXPECT_FALSE(entries.contains(fs::path("abcd.default") / "prefs.js"))
            << kit::Describe(entries);
    }
}

// The password never shows in the archiver's command line while it runs,
// and the archive opens with that password, also through the runner.
TEST_F(ArchiverRun, PasswordNeverOnTheCommandLine) {
    Write("abcd.default/cache.bin", Noise(12 * 1024 * 1024));
    const std::u16string password = u"P\u00e45 5w\u00f6rd\u20acx";
    const std::u16string passwordSwitch = operations::PasswordSwitch(password);
    const fs::path backupFile = sandbox_.File("secret.cvn");
    form_.SetText("BackupFileEdit", backupFile.u16string());

    ASSERT_TRUE(Run(kBackupPage,
                    archiver::BackupArguments(backupFile.u16string(), sandbox_.ProfilesText(), u"",
                                              passwordSwitch),
                    false));
    EXPECT_EQ(ProgressText(), u"Done.");

    // The child is started with exactly these arguments.
    ASSERT_EQ(form_.children.size(), 1u);
    const ui::ChildProcess& child = form_.children[0];
    EXPECT_EQ(child.program, sandbox_.AppPath() + archiver::kArchiverName);
    for (const std::u16string& argument : child.arguments)
        EXPECT_EQ(argument.find(u"P\u00e45"), std::u16string::npos);
    // Asked for on standard input instead.
    EXPECT_NE(std::find(child.arguments.begin(), child.arguments.end(), u"-p"),
              child.arguments.end());
    const std::u8string utf8 = fs::path(password).u8string();
    EXPECT_EQ(child.input, std::string(utf8.begin(), utf8.end()) + "\n");
    EXPECT_EQ(Real7z({u"t", u"-p" + password, u"--", backupFile.u16string()}), 0);
    EXPECT_EQ(Real7z({u"t", u"-pwrong", u"--", backupFile.u16string()}), 2);

    // Test and extract through the runner, with the password on standard input.
    form_.boxes.clear();
    fs::remove(sandbox_.profiles / "abcd.default" / "cache.bin");
    EXPECT_TRUE(
        Run(kRestorePage, archiver::TestArguments(backupFile.u16string(), passwordSwitch), true));
    EXPECT_TRUE(Run(
        kRestorePage,
        archiver::ExtractArguments(sandbox_.ProfilesText(), backupFile.u16string(), passwordSwitch),
        false));
    EXPECT_EQ(ProgressText(), u"Done.");
    EXPECT_EQ(fs::file_size(sandbox_.profiles / "abcd.default" / "cache.bin"), 12u * 1024 * 1024);

    // A wrong password fails promptly with the restore's failure texts.
    form_.boxes.clear();
    const kit::HangGuard guard(form_, std::chrono::seconds(60));
    EXPECT_FALSE(Run(
        kRestorePage,
        archiver::TestArguments(backupFile.u16string(), operations::PasswordSwitch(u"wrong one")),
        true));
    EXPECT_FALSE(guard.fired());
    EXPECT_EQ(ProgressText(), u"Error.");
    EXPECT_EQ(form_.BoxTexts(), std::vector<std::u16string>{
                                    archiver::CannotRestoreText(FailureCause::WrongPassword)});
}

// With no password given, standard input is closed at once, so 7z cannot
// wait for one: the test fails within seconds instead of hanging.
TEST_F(ArchiverRun, EncryptedBackupTestedWithoutPasswordFailsPromptly) {
    const fs::path backupFile = MakeArchive("locked.cvn", u"s3cret");
    ASSERT_FALSE(backupFile.empty());
    const kit::HangGuard guard(form_, std::chrono::seconds(60));
    EXPECT_FALSE(Run(kRestorePage, archiver::TestArguments(backupFile.u16string(), u""), true));
    EXPECT_FALSE(guard.fired()) << "7z waited for a password";
    EXPECT_EQ(ProgressText(), u"Error.");
    EXPECT_EQ(form_.BoxTexts(), std::vector<std::u16string>{
                                    archiver::CannotRestoreText(FailureCause::PasswordNeeded)});
}

// The bar follows 7z's percentage through a long run; it is hidden before
// and after.
TEST_F(ArchiverRun, ProgressBarFollowsTheArchiver) {
    Write("abcd.default/big.bin", Noise(32 * 1024 * 1024));
    const fs::path backupFile = sandbox_.File("big.cvn");
    form_.SetText("BackupFileEdit", backupFile.u16string());
    ASSERT_FALSE(form_.State("BackupProgressBar").visible);

    ASSERT_TRUE(
        Run(kBackupPage,
            archiver::BackupArguments(backupFile.u16string(), sandbox_.ProfilesText(), u"", u""),
            false));

    std::set<int> values;
    for (const kit::ProgressStep& step : form_.progressSteps) {
        EXPECT_EQ(step.control, "BackupProgressBar");
        if (step.percent) {
            EXPECT_GE(*step.percent, 0);
            EXPECT_LE(*step.percent, 100);
            values.insert(*step.percent);
        }
    }
    EXPECT_GE(values.size(), 3u);
    ASSERT_FALSE(form_.progressSteps.empty());
    EXPECT_EQ(form_.progressSteps.front().percent, 0); // shown at the start
    EXPECT_EQ(form_.progressSteps.back().percent, std::nullopt);
    ExpectCleanedUp();
}

struct InstallationCase {
    const char* name;
    std::function<void(const kit::Sandbox&)> change;
    bool installed;
};

std::ostream& operator<<(std::ostream& out, const InstallationCase& c) {
    return out << c.name;
}

void FlipProbeByte(const fs::path& program, int index) {
    std::string bytes = kit::Contents(program);
    bytes.at(archiver::kProbeBlockOffset + archiver::kProbePositions[std::size_t(index)]) ^= 0x20;
    kit::WriteFile(program, bytes);
}

const InstallationCase kInstallationCases[] = {
    {"BothPresentProbeMatches", [](const kit::Sandbox&) {}, true},
    {"ArchiverMissing", [](const kit::Sandbox& s) { fs::remove(s.Archiver()); }, false},
    {"BothMissing",
     [](const kit::Sandbox& s) {
         fs::remove(s.Archiver());
         fs::remove(s.ArchiverLibrary());
     },
     false},
    {"LibraryMissing", [](const kit::Sandbox& s) { fs::remove(s.ArchiverLibrary()); }, false},
    {"LibraryIsAFolder",
     [](const kit::Sandbox& s) {
         fs::remove(s.ArchiverLibrary());
         fs::create_directory(s.ArchiverLibrary());
     },
     false},
    {"ArchiverOf8191Bytes", [](const kit::Sandbox& s) { fs::resize_file(s.Archiver(), 8191); },
     false},
    {"ArchiverOf8192Bytes", [](const kit::Sandbox& s) { fs::resize_file(s.Archiver(), 8192); },
     true},
    {"ProbeByte0Changed", [](const kit::Sandbox& s) { FlipProbeByte(s.Archiver(), 0); }, false},
    {"ProbeByte1Changed", [](const kit::Sandbox& s) { FlipProbeByte(s.Archiver(), 1); }, false},
    {"ProbeByte2Changed", [](const kit::Sandbox& s) { FlipProbeByte(s.Archiver(), 2); }, false},
    {"ProbeByte3Changed", [](const kit::Sandbox& s) { FlipProbeByte(s.Archiver(), 3); }, false},
    {"ArchiverIsAFolder",
     [](const kit::Sandbox& s) {
         fs::remove(s.Archiver());
         fs::create_directory(s.Archiver());
     },
     false},
#ifndef _WIN32
    // Opening works; reading at offset 4096 of this process's memory fails.
    {"ArchiverUnreadable",
     [](const kit::Sandbox& s) {
         fs::remove(s.Archiver());
         fs::create_symlink("/proc/self/mem", s.Archiver());
     },
     false},
    {"ArchiverCannotBeOpened",
     [](const kit::Sandbox& s) {
         fs::remove(s.Archiver());
         if (!kit::MakeSocket(s.Archiver()))
             throw std::runtime_error("no socket");
     },
     false},
#endif
};

class Installation : public ArchiverRun, public testing::WithParamInterface<InstallationCase> {};

TEST_P(Installation, OneBoxWhenAnythingIsAmiss) {
    GetParam().change(sandbox_);
    EXPECT_EQ(archiver::CheckInstallation(form_, sandbox_.AppPath()), GetParam().installed);
    if (GetParam().installed) {
        EXPECT_TRUE(form_.boxes.empty());
    } else {
        ASSERT_EQ(form_.boxes.size(), 1u);
        EXPECT_EQ(form_.boxes[0].kind, BoxKind::Error);
        EXPECT_EQ(form_.boxes[0].text, u"Error, you need to reinstall the software.");
        EXPECT_EQ(form_.boxes[0].buttons, ui::BoxButtons(ui::BoxButton::OK));
    }
}

INSTANTIATE_TEST_SUITE_P(Installation, Installation, testing::ValuesIn(kInstallationCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

// One run of the archiver and what it tells of it, and the installation
// check, with the real 7-Zip in a program folder of the test's own.

#include "FakeForm.h"
#include "FileTree.h"
#include "HangGuard.h"
#include "Sandbox.h"
#include "archiver/ArchiverRun.h"
#include "archiver/ByteProbe.h"
#include "archiver/InstallationCheck.h"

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

using archiver::ArchiverCommand;
using archiver::FailureCause;

// Makes bytes that hardly compress, so that 7z has real work to do for the whole size. The fixed
// seed gives the same bytes on each run. Whole groups of 8 are filled and a remainder stays zero:
// a size of 12 would give 8 random bytes and 4 zeros.
std::string Noise(std::size_t size) {
    std::mt19937_64 noise(42);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const std::uint64_t value = noise();
        std::copy_n(reinterpret_cast<const char*>(&value), 8, bytes.begin() + std::ptrdiff_t(i));
    }
    return bytes;
}

// Sets up a sandbox with a small profile and a form that serves as the runner. Run goes through
// the code under test, while Real7z goes round it, to prepare archives and to check results
// without relying on that code. Each test gets a fixture of its own, so it may delete or damage
// what is in the sandbox.
class ArchiverRun : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(sandbox_.profiles / "abcd.default");
        Write("profiles.ini", "[General]\nStartWithLastProfile=1\n");
        Write("abcd.default/prefs.js", "user_pref(\"a\", 1);\n");
        Write("abcd.default/places.sqlite", std::string(50000, 'p'));
    }

    // Takes a path relative to the profiles folder and makes the folders above it first.
    void Write(const fs::path& relative, const std::string& bytes) {
        fs::create_directories((sandbox_.profiles / relative).parent_path());
        kit::WriteFile(sandbox_.profiles / relative, bytes);
    }

    // 7z run directly, not through the runner.
    int Real7z(const std::vector<std::u16string>& arguments) {
        const kit::ProgramRun run = kit::RunProgram(sandbox_.Archiver(), arguments);
        // -1 stands for a run that did not exit by itself, so that it cannot pass for an expected
        // exit code.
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
        // An empty path reports failure; callers assert on it before they go on. Names stay
        // readable in an archive made with a password, as the arguments do not ask for header
        // encryption.
        return Real7z(arguments) == 0 ? archive : fs::path();
    }

    archiver::ArchiverOutcome Run(const ArchiverCommand& command,
                                  const archiver::ProgressSink& onProgress = {}) {
        return archiver::RunArchiver(form_, sandbox_.AppPath(), command, onProgress);
    }

    // The wildcard after the profiles folder makes entry paths start below it, as in
    // abcd.default/prefs.js.
    ArchiverCommand Backup(const fs::path& archive, std::vector<std::u16string> exclusions = {},
                           const std::optional<std::u16string>& password = std::nullopt) const {
        return ArchiverCommand::Add(archive.u16string(), {(sandbox_.profiles / "*").u16string()},
                                    std::move(exclusions), password);
    }

    // Unpacks into the folder that the backup was taken from, so a test can delete a file and see
    // it come back.
    ArchiverCommand Extract(const fs::path& archive,
                            const std::optional<std::u16string>& password = std::nullopt) const {
        return ArchiverCommand::Extract(archive.u16string(), sandbox_.ProfilesText(), password);
    }

    kit::Sandbox sandbox_;
    FakeForm form_;
};

// What is done to the sandbox or the password before the run; Real changes nothing.
enum class Setup { Real, NoArchiver, FileInThePath, BrokenArchive, WrongPassword, NoPassword };

// A verb and a disturbance with the result expected. `started` and `succeeded` are apart because a
// run can start and still fail, and the cause stays Unknown when there is no failure to explain or
// no known one.
struct OutcomeCase {
    const char* name;
    archiver::Verb verb;
    Setup setup;
    bool started;
    bool succeeded;
    FailureCause cause;
};

// GoogleTest prints a parameter through this operator; without it, a failure would show the struct
// as raw bytes.
std::ostream& operator<<(std::ostream& out, const OutcomeCase& c) {
    return out << c.name;
}

using archiver::Verb;

const OutcomeCase kOutcomes[] = {
    {"BackupWritten", Verb::Add, Setup::Real, true, true, FailureCause::Unknown},
    {"BackupCannotStart", Verb::Add, Setup::NoArchiver, false, false, FailureCause::Unknown},
    // 7z cannot make the archive below a plain file: exit code 2.
    {"BackupBelowAFile", Verb::Add, Setup::FileInThePath, true, false, FailureCause::Unknown},
    {"Extracted", Verb::Extract, Setup::Real, true, true, FailureCause::Unknown},
    {"ExtractCannotStart", Verb::Extract, Setup::NoArchiver, false, false, FailureCause::Unknown},
    {"ExtractDamaged", Verb::Extract, Setup::BrokenArchive, true, false, FailureCause::Damaged},
    {"ExtractWrongPassword", Verb::Extract, Setup::WrongPassword, true, false,
     FailureCause::WrongPassword},
    {"ExtractNoPassword", Verb::Extract, Setup::NoPassword, true, false,
     FailureCause::PasswordNeeded},
    {"Listed", Verb::List, Setup::Real, true, true, FailureCause::Unknown},
    {"ListingOfNoArchive", Verb::List, Setup::FileInThePath, true, false, FailureCause::Unknown},
};

class RunOutcome : public ArchiverRun, public testing::WithParamInterface<OutcomeCase> {};

TEST_P(RunOutcome, TellsHowTheRunEnded) {
    const OutcomeCase& c = GetParam();
    const bool encrypted = c.setup == Setup::WrongPassword || c.setup == Setup::NoPassword;
    fs::path backupFile = sandbox_.File("backup.cvn");
    // Extracting and listing need an archive to begin with. It has to be made before the switch
    // below, because one setup removes the very 7z that makes it.
    if (c.verb != Verb::Add) {
        backupFile = MakeArchive("backup.cvn", encrypted ? u"s3cret" : u"");
        ASSERT_FALSE(backupFile.empty());
        fs::remove(sandbox_.profiles / "abcd.default" / "prefs.js"); // the extract brings it back
    }
    std::optional<std::u16string> password;
    switch (c.setup) {
    case Setup::Real:
        break;
    case Setup::NoArchiver:
        ASSERT_TRUE(fs::remove(sandbox_.Archiver()));
        break;
    case Setup::FileInThePath:
        kit::WriteFile(sandbox_.File("plain"), "");
        // A path below a plain file can be neither created nor opened, so it serves both the
        // backup that cannot be written and the listing that finds no archive.
        backupFile = sandbox_.File("plain") / "backup.cvn";
        break;
    case Setup::BrokenArchive:
        // 7z keeps its index of entries at the end of the archive, so cutting off the second half
        // takes it away.
        fs::resize_file(backupFile, fs::file_size(backupFile) / 2);
        break;
    case Setup::WrongPassword:
        password = u"wrong one";
        break;
    // `password` stays empty although the archive was made with one.
    case Setup::NoPassword:
        break;
    }
    // With no password given, standard input is closed at once, so 7z cannot
    // wait for one: such a run fails within seconds instead of hanging.
    const kit::HangGuard guard(form_, std::chrono::seconds(60));
    // The guard has to exist before the run starts. Listing has a function of its own, of which
    // the outcome is compared here; the entries have their own test.
    const archiver::ArchiverOutcome outcome =
        c.verb == Verb::Add ? Run(Backup(backupFile))
        : c.verb == Verb::Extract
            ? Run(Extract(backupFile, password))
            : archiver::ListArchive(form_, sandbox_.AppPath(), backupFile.u16string(), password)
                  .outcome;
    EXPECT_FALSE(guard.fired()) << "7z waited for a password";
    EXPECT_EQ(outcome.started, c.started);
    EXPECT_EQ(outcome.Succeeded(), c.succeeded);
    EXPECT_FALSE(outcome.stopped);
    // Compared for successes too: a run that worked, or could not start, must not name a cause.
    EXPECT_EQ(outcome.cause, c.cause);

    if (c.succeeded && c.verb == Verb::Add) {
        // Lets the real 7z test the archive, so that success does not rest on the runner's word
        // alone.
        EXPECT_EQ(Real7z({u"t", u"--", backupFile.u16string()}), 0);
    }
    // prefs.js was removed before the run, so finding it now shows that the extract wrote it.
    if (c.succeeded && c.verb == Verb::Extract) {
        EXPECT_TRUE(fs::exists(sandbox_.profiles / "abcd.default" / "prefs.js"));
    }
}

// The name becomes part of the test's name, so it must be unique in the table and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Outcomes, RunOutcome, testing::ValuesIn(kOutcomes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ArchiverRun, ListingReadsTheEntries) {
    const fs::path backupFile = MakeArchive("listed.cvn");
    ASSERT_FALSE(backupFile.empty());
    const archiver::ArchiveListed listed =
        archiver::ListArchive(form_, sandbox_.AppPath(), backupFile.u16string(), std::nullopt);
    ASSERT_TRUE(listed.listing);
    EXPECT_EQ(listed.listing->entries.size(), 4u); // the profile, its two files, profiles.ini
    // The expected size is added up from the files on disk, so it follows any change to SetUp. The
    // folder entry adds nothing.
    std::uintmax_t size = 0;
    for (const char* file : {"profiles.ini", "abcd.default/prefs.js", "abcd.default/places.sqlite"})
        size += fs::file_size(sandbox_.profiles / file);
    EXPECT_EQ(listed.listing->unpackedSize, size);
}

// A run stopped by the runner says so, and nothing else.
TEST_F(ArchiverRun, StoppedRunSaysStopped) {
    // The noise keeps 7z busy, so that the backup is still under way when the hook below stops it.
    Write("abcd.default/cache.bin", Noise(8 * 1024 * 1024));
    form_.whileChildRuns = [this](long) { form_.Stop(); };
    const archiver::ArchiverOutcome outcome = Run(Backup(sandbox_.File("stopped.cvn")));
    EXPECT_TRUE(outcome.started);
    EXPECT_TRUE(outcome.stopped);
    EXPECT_FALSE(outcome.Succeeded());
    // A stop is not a failure to explain, even though it leaves an unfinished run behind.
    EXPECT_EQ(outcome.cause, FailureCause::Unknown);
}

// Argument vectors of more than 512 and of 5000 characters run unchanged:
// the exclusion pattern that pads them reaches 7z whole and takes effect.
TEST_F(ArchiverRun, LongCommandsRunWhole) {
    for (const std::size_t length : {std::size_t(512), std::size_t(5000)}) {
        SCOPED_TRACE(length);
        const fs::path backupFile = sandbox_.File("long" + std::to_string(length) + ".cvn");
        // A run of asterisks matches as one does, also against nothing, so the pattern still fits
        // prefs.js. It is 5 + 512 + 3 = 520 characters long in the first round and 5008 in the
        // second.
        const std::u16string pattern = u"prefs" + std::u16string(length, u'*') + u".js";
        ASSERT_TRUE(Run(Backup(backupFile, {pattern})).Succeeded());
        // The pattern left out prefs.js and nothing else.
        const auto entries = kit::ArchiveEntries(sandbox_.Archiver(), backupFile);
        EXPECT_TRUE(entries.contains(fs::path("abcd.default") / "places.sqlite"))
            << kit::Describe(entries);
        EXPECT_FALSE(entries.contains(fs::path("abcd.default") / "prefs.js"))
            << kit::Describe(entries);
    }
}

// The password never shows in the archiver's arguments, and the archive
// opens with that password, also through the runner.
TEST_F(ArchiverRun, PasswordNeverOnTheCommandLine) {
    Write("abcd.default/cache.bin", Noise(12 * 1024 * 1024));
    // Has a space and letters of two and three bytes in UTF-8, so that wrong splitting or a wrong
    // encoding would show.
    const std::u16string password = u"P\u00e45 5w\u00f6rd\u20acx";
    const fs::path backupFile = sandbox_.File("secret.cvn");

    ASSERT_TRUE(Run(Backup(backupFile, {}, password)).Succeeded());
    // One run must start one child; this also guards the index below.
    ASSERT_EQ(form_.children.size(), 1u);
    const platform::ChildProcess& child = form_.children[0];
    EXPECT_EQ(child.program, sandbox_.AppPath() + archiver::kArchiverName);
    // Looks for the first three characters, which finds the password even if it had been split at
    // its space.
    for (const std::u16string& argument : child.arguments)
        EXPECT_EQ(argument.find(u"P\u00e45"), std::u16string::npos);
    // Builds the expected input as UTF-8 whatever the locale, then copies it to plain char, as a
    // u8string cannot be compared with a std::string.
    const std::u8string utf8 = fs::path(password).u8string();
    EXPECT_EQ(child.input, std::string(utf8.begin(), utf8.end()) + "\n");
    EXPECT_EQ(Real7z({u"t", u"-p" + password, u"--", backupFile.u16string()}), 0);
    // The wrong password must fail, or the check above would prove nothing: an archive without
    // encryption passes with any -p.
    EXPECT_EQ(Real7z({u"t", u"-pwrong", u"--", backupFile.u16string()}), 2);

    // Listed and extracted through the runner, with the password on standard input.
    fs::remove(sandbox_.profiles / "abcd.default" / "cache.bin");
    EXPECT_TRUE(
        archiver::ListArchive(form_, sandbox_.AppPath(), backupFile.u16string(), password).listing);
    EXPECT_TRUE(Run(Extract(backupFile, password)).Succeeded());
    // cache.bin was deleted before the extract, so its full size shows that it was unpacked again.
    EXPECT_EQ(fs::file_size(sandbox_.profiles / "abcd.default" / "cache.bin"), 12u * 1024 * 1024);
}

// The percentages follow 7z's through a long run.
TEST_F(ArchiverRun, ProgressFollowsTheArchiver) {
    Write("abcd.default/big.bin", Noise(32 * 1024 * 1024));
    std::vector<int> seen;
    ASSERT_TRUE(Run(Backup(sandbox_.File("big.cvn")), [&seen](int percent) {
                    seen.push_back(percent);
                }).Succeeded());
    // How often 7z reports depends on the speed of the machine, so the test asks for three
    // different values and not for a certain sequence.
    EXPECT_GE(std::set<int>(seen.begin(), seen.end()).size(), 3u);
    for (const int percent : seen) {
        EXPECT_GE(percent, 0);
        EXPECT_LE(percent, 100);
    }
}

// One change to a complete installation and whether the check should still accept it. The change
// is a function because the sandbox does not exist yet when the table is built.
struct InstallationCase {
    const char* name;
    std::function<void(const kit::Sandbox&)> change;
    bool installed;
};

std::ostream& operator<<(std::ostream& out, const InstallationCase& c) {
    return out << c.name;
}

// Flips one bit of the byte at the given probe position, so the byte is sure to differ while the
// file keeps its size. `at` throws if the program is too short to hold that position.
void FlipProbeByte(const fs::path& program, int index) {
    std::string bytes = kit::Contents(program);
    bytes.at(archiver::kProbeBlockOffset + archiver::kProbePositions[std::size_t(index)]) ^= 0x20;
    kit::WriteFile(program, bytes);
}

// Starts from an intact installation and breaks one thing in nearly each row. The two sizes mark
// the limit: 8191 bytes are too few for the probe, while 8192 are enough, whatever is missing
// after them.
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
         // Something by the library's name exists, but a folder must not count as the file.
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
         // The same for the program: a folder in its place must be refused, not merely a missing
         // name.
         fs::create_directory(s.Archiver());
     },
     false},
#ifndef _WIN32
    // Opening works; reading at offset 4096 of this process's memory fails.
    {"ArchiverUnreadable",
     [](const kit::Sandbox& s) {
         fs::remove(s.Archiver());
         // The link is followed when the program is opened, so the failure comes at the read and
         // not at the open.
         fs::create_symlink("/proc/self/mem", s.Archiver());
     },
     false},
    {"ArchiverCannotBeOpened",
     [](const kit::Sandbox& s) {
         fs::remove(s.Archiver());
         // Without the socket the name would just be missing, and the case would pass for another
         // reason; the exception makes the test fail instead.
         if (!kit::MakeSocket(s.Archiver()))
             throw std::runtime_error("no socket");
     },
     false},
#endif
};

// Uses the fixture for its sandbox alone; the form plays no part, as no archiver is run.
class Installation : public ArchiverRun, public testing::WithParamInterface<InstallationCase> {};

TEST_P(Installation, EveryPartMustBeThere) {
    // The change has to come first, as the check reads the files as they are at that moment.
    GetParam().change(sandbox_);
    EXPECT_EQ(archiver::CheckInstallation(sandbox_.AppPath()), GetParam().installed);
}

INSTANTIATE_TEST_SUITE_P(Installation, Installation, testing::ValuesIn(kInstallationCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

// SIGKILL at each phase of a backup and a restore: 7-Zip goes with the
// program at once, and the next start ends what the run left, so that a
// restore of another backup right after gives exactly that backup. The real
// program and the real 7-Zip where 7-Zip runs; the check and the swap, which
// run no child, are killed in a process of the flow's own, held there. The
// next start waits for a lock that a child of a dead run still holds, and
// leaves that run's folder alone while it is held.
#include "ChildRun.h"
#include "HeldLock.h"
#include "SafetyKit.h"
#include "restore/RestoreTransaction.h"
#include "platform/ChildrenHold.h"
#include "platform/StateFolder.h"
#include "platform/Utf8.h"
#include "platform/WorkThread.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace safety;
using kit::WriteFile;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

fs::path Program() {
    return kit::BuiltProgramFolder() / "corvane-tool";
}

std::string Utf8(const std::u16string& text) {
    return platform::EncodeUtf8(text);
}

void WriteNoise(const fs::path& file, std::size_t bytes, unsigned seed) {
    std::mt19937_64 random(seed);
    std::string noise(bytes, '\0');
    for (std::size_t i = 0; i + 8 <= bytes; i += 8) {
        const std::uint64_t value = random();
        std::memcpy(&noise[i], &value, 8);
    }
    WriteFile(file, noise);
}

// Polls `done` until it holds or the deadline has passed.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    const auto end = Clock::now() + deadline;
    while (!done()) {
        if (Clock::now() >= end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A process as /proc tells of it.
struct ProcessInfo {
    pid_t parent = 0;
    std::string name;
    char state = 0;
};

std::optional<ProcessInfo> Look(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return std::nullopt;
    const std::size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos)
        return std::nullopt;
    ProcessInfo info;
    info.name = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 1));
    rest >> info.state >> info.parent;
    return info;
}

// The 7-Zip processes that `program` started.
std::vector<pid_t> ArchiversOf(pid_t program) {
    std::vector<pid_t> found;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = std::stoi(name);
        const std::optional<ProcessInfo> info = Look(pid);
        if (info && info->parent == program && info->name == "7z")
            found.push_back(pid);
    }
    return found;
}

// Ended: gone, or a zombie nobody has reaped yet. The test is the
// subreaper of what it starts, so it reaps an orphan itself.
bool Ended(pid_t pid) {
    ::waitpid(pid, nullptr, WNOHANG);
    const std::optional<ProcessInfo> info = Look(pid);
    return !info || info->state == 'Z' || info->state == 'X';
}

// The real program, running on a thread of the test's.
class ProgramRun {
public:
    explicit ProgramRun(std::vector<std::u16string> arguments)
        : thread_([this, arguments] {
              const platform::ChildOutcome outcome = kit::RunChild(
                  {Program().u16string(), arguments, {}},
                  [this](std::string_view bytes) {
                      const std::lock_guard lock(mutex_);
                      output_.append(bytes);
                  },
                  [this](long pid) { pid_ = static_cast<pid_t>(pid); });
              exitCode_ = outcome.exitedNormally ? outcome.exitCode : -1;
              ended_ = true;
          }) {}
    ~ProgramRun() { Join(); }

    pid_t Pid() const { return pid_; }
    bool Ended() const { return ended_; }
    std::string Output() const {
        const std::lock_guard lock(mutex_);
        return output_;
    }
    // Its exit code, -1 when a signal ended it.
    int Join() {
        if (thread_.joinable())
            thread_.join();
        return exitCode_;
    }

private:
    mutable std::mutex mutex_;
    std::string output_;
    std::atomic<pid_t> pid_{0};
    std::atomic<bool> ended_{false};
    int exitCode_ = -1;
    std::thread thread_;
};

enum class Phase { BackupArchiver, RestoreExtract, RestoreCheck, RestoreSwap };

const char* NameOf(Phase phase) {
    switch (phase) {
    case Phase::BackupArchiver:
        return "7-Zip writing a backup";
    case Phase::RestoreExtract:
        return "7-Zip extracting a restore";
    case Phase::RestoreCheck:
        return "the check of a restore";
    case Phase::RestoreSwap:
        return "the swap of a restore";
    }
    return "";
}

class KilledRuns : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The 7-Zip of a killed program comes to the test, which reaps it.
        ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    }

    void SetUp() override {
        ASSERT_TRUE(sandbox.UnpackFixture());
        fs::create_directories(folder);
        // Two backups that differ in every way a mix would show: a file of
        // each alone, a file of both with other contents, and enough data
        // for 7-Zip to take a while.
        WriteFile(Profile() / "only-in-a.txt", "A");
        WriteFile(Profile() / "prefs.js", "user_pref(\"from\", \"A\");");
        WriteNoise(Profile() / "big.bin", 16 << 20, 1);
        PressBackup(form, sandbox, backupA);
        ASSERT_EQ(form.BoxTexts(), std::vector<std::u16string>{kBackupDone});
        fs::remove(Profile() / "only-in-a.txt");
        WriteFile(Profile() / "only-in-b.txt", "B");
        WriteFile(Profile() / "prefs.js", "user_pref(\"from\", \"B\");");
        WriteNoise(Profile() / "big.bin", 16 << 20, 2);
        form.boxes.clear();
        PressBackup(form, sandbox, backupB);
        ASSERT_EQ(form.BoxTexts(), std::vector<std::u16string>{kBackupDone});
        treeB = kit::Snapshot(sandbox.profiles);
    }

    fs::path Profile() const { return sandbox.profiles / "ylojbzti.default-esr"; }
    fs::path WorkFolder() const { return restore::WorkFolderOf(sandbox.profiles.u16string()); }

    // Kills the real program once 7-Zip has begun to write (`writing`),
    // starts the restore of B at once, as a user would, and returns how
    // long the killed program's 7-Zip outlived it.
    std::optional<Clock::duration> KillWhileArchiverWrites(std::vector<std::u16string> arguments,
                                                           const std::function<bool()>& writing) {
        ProgramRun run(std::move(arguments));
        pid_t archiver = 0;
        const bool underWay = WaitFor(
            [&] {
                if (run.Ended() || run.Pid() == 0)
                    return run.Ended();
                const std::vector<pid_t> archivers = ArchiversOf(run.Pid());
                if (archivers.empty() || !writing())
                    return false;
                archiver = archivers.front();
                return true;
            },
            60s);
        EXPECT_TRUE(underWay && archiver != 0) << run.Output();
        if (archiver == 0)
            return std::nullopt;
        ::kill(run.Pid(), SIGKILL);
        const auto killed = Clock::now();
        restoreB.emplace(std::vector<std::u16string>{u"restore", backupB.u16string(), u"--yes"});
        const bool ended = WaitFor([&] { return Ended(archiver); }, 1s);
        const auto outlived = Clock::now() - killed;
        EXPECT_EQ(run.Join(), -1) << "it had ended already: " << run.Output();
        EXPECT_TRUE(ended) << "7-Zip still runs a second after the program was killed";
        return ended ? std::optional(outlived) : std::nullopt;
    }

    // The restore of A in a process of the flow's own, killed in the check,
    // or in the swap once it has moved something.
    void KillRestoreIn(Phase phase) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The works: the listing read, the check, the swap.
            if (phase == Phase::RestoreCheck)
                platform::WorkHold::HoldAt(2);
            else
                platform::WorkHold::HoldAt(3, true);
            std::thread killer([] {
                WaitFor(platform::WorkHold::Held, 60s);
                ::raise(SIGKILL);
            });
            kit::FakeForm inChild;
            PressRestore(inChild, sandbox, backupA);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        EXPECT_TRUE(StagingHoldsFiles());
        EXPECT_EQ(fs::exists(WorkFolder() / "journal"), phase == Phase::RestoreSwap);
        restoreB.emplace(std::vector<std::u16string>{u"restore", backupB.u16string(), u"--yes"});
    }

    // 7-Zip has extracted a file, not only made folders.
    bool StagingHoldsFiles() const {
        std::error_code ignored;
        for (fs::recursive_directory_iterator it(WorkFolder() / "staging", ignored), end;
             !ignored && it != end; it.increment(ignored))
            if (it->is_regular_file(ignored))
                return true;
        return false;
    }

    kit::Sandbox sandbox;
    kit::FakeForm form;
    const fs::path folder = sandbox.File("backups");
    const fs::path backupA = folder / "a.cvn";
    const fs::path backupB = folder / "b.cvn";
    kit::FileTree treeB;
    std::optional<ProgramRun> restoreB;
};

TEST_F(KilledRuns, AtEachPhase7ZipGoesAtOnceAndTheNextRestoreGivesExactlyItsBackup) {
    const fs::path newBackup = folder / "new.cvn";
    struct Case {
        Phase phase;
        const char16_t* atStart; // what the next start says, if anything
        std::string keptOfA;     // a restore keeps a file its backup does not hold
    } cases[] = {
        {Phase::BackupArchiver, nullptr, ""},
        {Phase::RestoreExtract, texts::kRestoreTakenBackAtStart, ""},
        {Phase::RestoreCheck, texts::kRestoreTakenBackAtStart, ""},
        // The swap had begun: the start completes the restore of A.
        {Phase::RestoreSwap, texts::kRestoreFinishedAtStart,
         "+ ylojbzti.default-esr/only-in-a.txt\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(NameOf(c.phase));
        std::optional<Clock::duration> outlived;
        if (c.phase == Phase::BackupArchiver)
            outlived = KillWhileArchiverWrites({u"backup", newBackup.u16string(), u"--yes"}, [&] {
                const std::set<fs::path> pending = Leftovers(folder);
                return !pending.empty() && fs::exists(folder / *pending.begin() / "backup.cvn");
            });
        else if (c.phase == Phase::RestoreExtract)
            outlived = KillWhileArchiverWrites({u"restore", backupA.u16string(), u"--yes"},
                                               [&] { return StagingHoldsFiles(); });
        else
            KillRestoreIn(c.phase);
        if (outlived)
            std::cout << "7-Zip ended "
                      << std::chrono::duration<double, std::milli>(*outlived).count()
                      << " ms after the program was killed during " << NameOf(c.phase) << "\n";

        ASSERT_TRUE(restoreB);
        const int exitCode = restoreB->Join();
        const std::string output = restoreB->Output();
        restoreB.reset();
        EXPECT_EQ(exitCode, 0) << output;
        if (c.atStart) {
            EXPECT_NE(output.find("Information: " + Utf8(c.atStart)), std::string::npos) << output;
        }
        EXPECT_NE(output.find("Information: " + Utf8(texts::kRestoreDone)), std::string::npos)
            << output;
        EXPECT_EQ(kit::Difference(treeB, kit::Snapshot(sandbox.profiles)), c.keptOfA);
        EXPECT_FALSE(fs::exists(WorkFolder()));
        EXPECT_FALSE(fs::exists(newBackup));
        EXPECT_EQ(kit::Describe(Leftovers(folder)), "");
        EXPECT_FALSE(fs::exists(platform::StateFolder())) << "a record or a lock stayed";
    }
}

// A restore killed while 7-Zip extracted, whose 7-Zip, still dying, would
// hold the work folder's lock: here a process of the test's holds it. The
// next start waits a few seconds, then leaves the folder as it is, and the
// restore refuses; once the lock is let go, during that wait, the start
// takes the killed restore back and the restore goes ahead.
TEST_F(KilledRuns, TheNextStartWaitsForAHeldLockAndLeavesTheFolderAloneMeanwhile) {
    int told[2];
    ASSERT_EQ(::pipe(told), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        kit::FakeForm inChild;
        inChild.whileChildRuns = [&](long archiver) {
            if (inChild.children.size() != 2) // the listing, then the extract
                return;
            WaitFor([&] { return StagingHoldsFiles(); }, 60s);
            static_cast<void>(::write(told[1], &archiver, sizeof archiver));
            ::raise(SIGKILL);
        };
        PressRestore(inChild, sandbox, backupA);
        ::_exit(0);
    }
    ::close(told[1]);
    long archiver = 0;
    ASSERT_EQ(::read(told[0], &archiver, sizeof archiver), ssize_t(sizeof archiver));
    ::close(told[0]);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(WaitFor([&] { return Ended(static_cast<pid_t>(archiver)); }, 1s));
    const kit::FileTree work = kit::Snapshot(WorkFolder());
    ASSERT_FALSE(work.empty());

    auto holder = std::make_unique<kit::HeldLock>(WorkFolder() / "lock");
    const auto started = Clock::now();
    const kit::ProgramRun refused =
        kit::RunProgram(Program(), {u"restore", backupB.u16string(), u"--yes"});
    const auto waited = Clock::now() - started;
    EXPECT_EQ(refused.exitCode, 1) << refused.output;
    EXPECT_NE(refused.output.find("Error: " + Utf8(texts::kCannotRestore)), std::string::npos)
        << refused.output;
    EXPECT_EQ(kit::Difference(work, kit::Snapshot(WorkFolder())), "");
    EXPECT_EQ(kit::Difference(treeB, kit::Snapshot(sandbox.profiles)), "");
    EXPECT_GE(waited, platform::kLeftChildPatience);
    std::cout << "the start waited " << std::chrono::duration<double, std::milli>(waited).count()
              << " ms for a lock that stayed held\n";

    ProgramRun restore({u"restore", backupB.u16string(), u"--yes"});
    // Let go while the start waits for it.
    std::this_thread::sleep_for(platform::kLeftChildPatience / 4);
    holder.reset();
    EXPECT_EQ(restore.Join(), 0) << restore.Output();
    EXPECT_NE(restore.Output().find("Information: " + Utf8(texts::kRestoreTakenBackAtStart)),
              std::string::npos)
        << restore.Output();
    EXPECT_EQ(kit::Difference(treeB, kit::Snapshot(sandbox.profiles)), "");
    EXPECT_FALSE(fs::exists(WorkFolder()));
}

} // namespace

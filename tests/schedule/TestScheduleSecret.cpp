// The daily backup's password in the Secret Service (gnome-keyring, started
// for this test in a D-Bus session of its own), with a systemd user manager
// of the test's own: the service's run takes it from there, it never reaches
// a file, a unit or a command line; a set-up that fails at any step leaves
// the kept passwords as they were, and --off says when it cannot forget one.
// A store that is locked, missing, or does not answer ends a scheduled run
// at once (within its wait) with the reason in the log: nobody answers a
// prompt at a scheduled run.

#include "ChildRun.h"
#include "FileTree.h"
#include "Sandbox.h"
#include "ScheduleKit.h"
#include "UserManager.h"
#include "flows/Texts.h"
#include "platform/Utf8.h"
#include "schedule/Schedule.h"
#include "schedule/SecretStore.h"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Xlib last: its macros (None, Bool, Status) clash with names in the headers above.
#include "XServer.h"

namespace fs = std::filesystem;
namespace texts = flows::texts;

namespace {

using kit::Program;
using kit::Utf8;

constexpr char kPassword[] = "pw s3cret";

// Every file below the folder that holds the password.
std::vector<fs::path> FilesHolding(const fs::path& folder, const std::string& secret) {
    std::vector<fs::path> holding;
    for (const auto& [path, entry] : kit::Snapshot(folder))
        if (entry.type == fs::file_type::regular && entry.content.find(secret) != std::string::npos)
            holding.push_back(path);
    return holding;
}

schedule::KeptPasswords Kept() {
    auto kept = schedule::SchedulePasswords();
    EXPECT_TRUE(std::holds_alternative<schedule::KeptPasswords>(kept));
    return std::holds_alternative<schedule::KeptPasswords>(kept)
               ? std::get<schedule::KeptPasswords>(kept)
               : schedule::KeptPasswords{};
}

std::string LastLogLine(const kit::Sandbox& sandbox) {
    const std::vector<std::string> lines = kit::LogLines(sandbox);
    return lines.empty() ? std::string() : lines.back();
}

// A D-Bus session with gnome-keyring (ctest starts one) and a sandbox with
// the fixture and a folder for the backups.
class ScheduleSecret : public testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "no D-Bus session: run through ctest, which starts one with "
                            "gnome-keyring";
        ASSERT_TRUE(sandbox.fixture);
        fs::create_directories(folder);
    }

    kit::FixtureSandbox sandbox;
    fs::path folder = sandbox.File("daily");
};
using ScheduleSecretLocked = ScheduleSecret;

std::vector<std::u16string> ServiceArguments(const fs::path& folder) {
    return {u"scheduled-backup", u"--to", folder.u16string(),
            u"--keep",           u"3",    u"--password-from-secret-store"};
}

// A run with a time limit: ended if it outlives it.
struct BoundedRun {
    kit::ProgramRun run;
    bool ended = false;
    std::chrono::steady_clock::duration took{};
};

BoundedRun RunWithin(const std::vector<std::u16string>& command, std::chrono::seconds limit) {
    BoundedRun bounded;
    std::mutex mutex;
    std::condition_variable over;
    bool finished = false;
    std::thread watcher;
    const auto start = std::chrono::steady_clock::now();
    const platform::ChildOutcome outcome = kit::RunChild(
        {command.front(), std::vector<std::u16string>(command.begin() + 1, command.end()), {}},
        [&bounded](std::string_view part) { bounded.run.output += part; },
        [&](long processId) {
            watcher = std::thread([&, processId] {
                std::unique_lock lock(mutex);
                if (!over.wait_for(lock, limit, [&finished] { return finished; })) {
                    bounded.ended = true;
                    kit::EndProcess(processId);
                }
            });
        });
    bounded.took = std::chrono::steady_clock::now() - start;
    {
        const std::lock_guard lock(mutex);
        finished = true;
    }
    over.notify_one();
    if (watcher.joinable())
        watcher.join();
    bounded.run.exitedNormally = outcome.exitedNormally;
    bounded.run.exitCode = outcome.exitCode;
    return bounded;
}

std::vector<std::u16string> WithProgram(const std::vector<std::u16string>& arguments) {
    std::vector<std::u16string> command{Program().u16string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

// An environment variable set for as long as the object lives.
class EnvironmentScope {
public:
    EnvironmentScope(const char* name, const std::string& value) : name_(name) {
        if (const char* previous = std::getenv(name))
            previous_ = previous;
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvironmentScope() {
        if (previous_)
            ::setenv(name_, previous_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> previous_;
};

TEST_F(ScheduleSecret, ThePasswordLivesInTheSecretStoreAlone) {
    const std::vector<std::u16string> setUp{
        u"schedule", u"--daily", u"--to", folder.u16string(), u"--keep", u"3", u"--password"};

    // No user manager yet: the set-up fails and keeps no password.
    const kit::ProgramRun failed = kit::RunProgram(Program(), setUp, std::string(kPassword) + "\n");
    EXPECT_EQ(failed.exitCode, 1) << failed.output;
    EXPECT_EQ(Kept(), schedule::KeptPasswords{});

    kit::UserManager manager;
    if (!manager.running())
        GTEST_SKIP() << "no systemd user manager can start here";
    const kit::ProgramRun on = kit::RunProgram(Program(), setUp, std::string(kPassword) + "\n");
    ASSERT_EQ(on.exitCode, 0) << on.output;
    EXPECT_EQ(Kept(), (schedule::KeptPasswords{{folder.u16string(), u"pw s3cret"}}));
    const std::string service =
        kit::Contents(schedule::UserUnitFolder() / (std::string(schedule::kUnitName) + ".service"));
    EXPECT_NE(service.find("--password-from-secret-store"), std::string::npos) << service;

    const kit::ProgramRun run = kit::RunProgram(Program(), ServiceArguments(folder));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find(kPassword), std::string::npos);
    std::vector<fs::path> made;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        made.push_back(entry.path());
    ASSERT_EQ(made.size(), 1u);
    EXPECT_TRUE(kit::ArchiveEntries(sandbox.Archiver(), made[0]).empty()) << "names not encrypted";
    EXPECT_FALSE(
        kit::ArchiveEntries(sandbox.Archiver(), made[0], platform::DecodeUtf8(kPassword)).empty());
    EXPECT_EQ(FilesHolding(sandbox.root.path(), kPassword), std::vector<fs::path>{});

    // Off: the password is forgotten, and a run that still came would fail
    // and say why.
    const kit::ProgramRun off = kit::RunProgram(Program(), {u"schedule", u"--off"});
    EXPECT_EQ(off.exitCode, 0) << off.output;
    EXPECT_EQ(Kept(), schedule::KeptPasswords{});
    const kit::ProgramRun late = kit::RunProgram(Program(), ServiceArguments(folder));
    EXPECT_EQ(late.exitCode, 1) << late.output;
    EXPECT_NE(
        late.output.find(platform::EncodeUtf8(texts::NoPasswordKept(folder.u16string(), u""))),
        std::string::npos)
        << late.output;
}

// Each set-up failed at each of its steps in turn, then let through: the
// kept passwords and the service stay as they were until the one that
// succeeds, which leaves its own password alone (or none).
TEST_F(ScheduleSecret, ASetUpThatFailsAtAnyStepKeepsThePasswordsAsTheyWere) {
    kit::UserManager manager;
    if (!manager.running())
        GTEST_SKIP() << "no systemd user manager can start here";
    const fs::path first = sandbox.File("first"), second = sandbox.File("second");
    fs::create_directories(first);
    fs::create_directories(second);
    const fs::path service =
        schedule::UserUnitFolder() / (std::string(schedule::kUnitName) + ".service");

    const struct Step {
        fs::path folder;
        std::optional<std::u16string> password;
    } steps[] = {
        {first, u"first pw"},   // from nothing
        {second, u"second pw"}, // another folder, another password
        {second, u"new pw"},    // the same folder, a new password
        {first, std::nullopt},  // no password any more
    };
    for (const Step& step : steps) {
        const schedule::KeptPasswords before = Kept();
        const std::string serviceBefore = kit::Contents(service);
        kit::FailEachStep(kit::SetUpSettings(step.folder, step.password), [&](std::uint64_t nth) {
            EXPECT_EQ(Kept(), before) << "step " << nth;
            EXPECT_EQ(kit::Contents(service), serviceBefore) << "step " << nth;
        });
        schedule::KeptPasswords after;
        if (step.password)
            after[step.folder.u16string()] = *step.password;
        EXPECT_EQ(Kept(), after);
        EXPECT_NE(kit::Contents(service).find(step.folder.string()), std::string::npos);
    }
}

// --off with the store out of reach turns the schedule off, says that the
// password stays kept, and fails; once the store is back, --off forgets it.
TEST_F(ScheduleSecret, OffSaysSoWhenItCannotForgetThePassword) {
    kit::UserManager manager;
    if (!manager.running())
        GTEST_SKIP() << "no systemd user manager can start here";
    const kit::ProgramRun on = kit::RunProgram(
        Program(),
        {u"schedule", u"--daily", u"--to", folder.u16string(), u"--keep", u"3", u"--password"},
        std::string(kPassword) + "\n");
    ASSERT_EQ(on.exitCode, 0) << on.output;

    kit::ProgramRun off;
    {
        const EnvironmentScope noBus("DBUS_SESSION_BUS_ADDRESS",
                                     "unix:path=" + sandbox.File("no-bus").string());
        off = kit::RunProgram(Program(), {u"schedule", u"--off"});
    }
    EXPECT_EQ(off.exitCode, 1) << off.output;
    EXPECT_EQ(off.output.find(Utf8(texts::kScheduleOff)), std::string::npos) << off.output;
    EXPECT_EQ(off.output.rfind("Error: " + Utf8(texts::ScheduleOffPasswordKept(u"")), 0), 0u)
        << off.output;
    EXPECT_FALSE(
        fs::exists(schedule::UserUnitFolder() / (std::string(schedule::kUnitName) + ".timer")));
    EXPECT_EQ(Kept(), (schedule::KeptPasswords{{folder.u16string(), u"pw s3cret"}}));

    const kit::ProgramRun again = kit::RunProgram(Program(), {u"schedule", u"--off"});
    EXPECT_EQ(again.exitCode, 0) << again.output;
    // Its first line (a sanitizer's report may follow).
    EXPECT_EQ(again.output.rfind(Utf8(texts::kScheduleOff) + "\n", 0), 0u) << again.output;
    EXPECT_EQ(Kept(), schedule::KeptPasswords{});
}

// A bus of the test's own that has no Secret Service and starts none.
constexpr char kBareBus[] = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// The process that owns a name on the session bus.
long OwnerOf(const std::u16string& name) {
    const kit::ProgramRun run = kit::RunProgram(
        "busctl", {u"--user", u"call", u"org.freedesktop.DBus", u"/org/freedesktop/DBus",
                   u"org.freedesktop.DBus", u"GetConnectionUnixProcessID", u"s", name});
    return run.exitCode == 0 && run.output.starts_with("u ") ? std::stol(run.output.substr(2)) : 0;
}

// No bus, a bus without a Secret Service, and a Secret Service that does not
// answer (stopped): each run ends within its wait, its reason in the log.
TEST_F(ScheduleSecret, ARunWhoseStoreCannotBeReachedEndsAtOnceWithItsReason) {
    ASSERT_EQ(schedule::KeepSchedulePassword(folder.u16string(), u"pw s3cret"), std::nullopt);
    const fs::path bareBus = sandbox.File("bare-bus.conf");
    kit::WriteFile(bareBus, kBareBus);
    const std::u16string unreachable = texts::SecretStoreUnreachable(folder.u16string(), u"");
    std::vector<std::u16string> onBareBus{u"/usr/bin/dbus-run-session",
                                          u"--config-file=" + bareBus.u16string(), u"--"};
    for (const std::u16string& part : WithProgram(ServiceArguments(folder)))
        onBareBus.push_back(part);

    struct Case {
        const char* what;
        std::vector<std::u16string> command;
        std::optional<std::string> bus; // DBUS_SESSION_BUS_ADDRESS, when another
        std::u16string reason;          // the log's, after "failed: "
    };
    const Case cases[] = {
        {"no bus", WithProgram(ServiceArguments(folder)),
         "unix:path=" + sandbox.File("no-bus").string(), unreachable},
        {"a bus without a Secret Service", onBareBus, std::nullopt, unreachable},
        {"a store that does not answer", WithProgram(ServiceArguments(folder)), std::nullopt,
         texts::SecretStoreUnreachable(folder.u16string(), texts::SecretStoreSilent(10))},
    };
    for (const Case& c : cases) {
        const bool silent = c.reason.ends_with(texts::SecretStoreSilent(10));
        const long store = silent ? OwnerOf(u"org.freedesktop.secrets") : 0;
        if (silent) {
            ASSERT_GT(store, 0);
            ::kill(store, SIGSTOP);
        }
        std::optional<EnvironmentScope> bus;
        if (c.bus)
            bus.emplace("DBUS_SESSION_BUS_ADDRESS", *c.bus);
        const BoundedRun bounded = RunWithin(c.command, std::chrono::seconds(60));
        bus.reset();
        if (silent)
            ::kill(store, SIGCONT);
        EXPECT_FALSE(bounded.ended) << c.what;
        EXPECT_EQ(bounded.run.exitCode, 1) << c.what << "\n" << bounded.run.output;
        std::string reason = Utf8(c.reason);
        std::replace(reason.begin(), reason.end(), '\n', ' ');
        const std::string line = LastLogLine(sandbox);
        EXPECT_NE(line.find(": failed: " + reason), std::string::npos) << c.what << "\n" << line;
        std::printf("%s: the run ended after %.1f s\n", c.what,
                    std::chrono::duration<double>(bounded.took).count());
    }
    EXPECT_EQ(fs::directory_iterator(folder), fs::directory_iterator());
}

// A locked keyring holds the password: the run does not wait for the prompt
// that would unlock it (with a display, gnome-keyring shows one that nobody
// answers), and the log says the store is locked, not that it holds no
// password. Run in a D-Bus session of its own: the keyring stays locked.
TEST_F(ScheduleSecretLocked, ARunEndsAtOnceWhenTheKeyringIsLocked) {
    const std::string reason = Utf8(texts::SecretStoreLocked(folder.u16string()));

    for (const bool display : {false, true}) {
        std::optional<PrivateXServer> screen;
        if (display) {
            screen.emplace();
            // Where gnome-keyring and the prompt it starts would show it: a
            // keyring started anew, with the display, unlocked.
            const kit::ProgramRun told = kit::RunProgram(
                "busctl", {u"--user", u"call", u"org.freedesktop.DBus", u"/org/freedesktop/DBus",
                           u"org.freedesktop.DBus", u"UpdateActivationEnvironment", u"a{ss}", u"1",
                           u"DISPLAY", platform::DecodeUtf8(std::getenv("DISPLAY"))});
            ASSERT_EQ(told.exitCode, 0) << told.output;
            const kit::ProgramRun replaced =
                kit::RunProgram("gnome-keyring-daemon",
                                {u"--replace", u"--unlock", u"--components=secrets"}, "test");
            ASSERT_EQ(replaced.exitCode, 0) << replaced.output;
        }
        ASSERT_EQ(schedule::KeepSchedulePassword(folder.u16string(), u"pw s3cret"), std::nullopt);
        const kit::ProgramRun locked = kit::RunProgram(
            "busctl", {u"--user", u"call", u"org.freedesktop.secrets", u"/org/freedesktop/secrets",
                       u"org.freedesktop.Secret.Service", u"Lock", u"ao", u"1",
                       u"/org/freedesktop/secrets/collection/login"});
        ASSERT_EQ(locked.exitCode, 0) << locked.output;
        const BoundedRun bounded =
            RunWithin(WithProgram(ServiceArguments(folder)), std::chrono::seconds(60));
        EXPECT_FALSE(bounded.ended) << "display " << display;
        EXPECT_EQ(bounded.run.exitCode, 1) << bounded.run.output;
        EXPECT_NE(LastLogLine(sandbox).find(": failed: " + reason), std::string::npos)
            << LastLogLine(sandbox);
        std::printf("locked, %s display: the run ended after %.1f s\n", display ? "a" : "no",
                    std::chrono::duration<double>(bounded.took).count());
    }
}

} // namespace

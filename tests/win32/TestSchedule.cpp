// The daily backup on Windows: the real corvane-tool.exe registers its task
// in the Task Scheduler, and the task's command, run as the Task Scheduler
// would, writes a dated backup with the real 7z.exe and keeps the newest.
// Wine's Task Scheduler keeps a task's settings but writes no triggers and
// no actions into its definition, so those are read from the definition
// the program builds, through the same interfaces.

#include "ChildRun.h"
#include "FileTree.h"
#include "Sandbox.h"
#include "TempFolder.h"
#include "UserPlaces.h"
#include "WindowDriver.h"
#include "flows/Texts.h"
#include "platform/Utf8.h"
#include "schedule/Schedule.h"
#include "schedule/ScheduleTask.h"

#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>
#include <wincred.h>

namespace texts = flows::texts;

namespace {

namespace fs = std::filesystem;

using kit::Contents;
using kit::WriteFile;

std::string Utf8(const std::u16string& text) {
    return platform::EncodeUtf8(text);
}

// Copies unit for unit: wchar_t has 16 bits on Windows, so a surrogate pair comes through
// unchanged.
std::wstring Wide(const std::u16string& text) {
    return std::wstring(text.begin(), text.end());
}

// A command line split as a program started with it splits it.
std::vector<std::u16string> Split(const std::u16string& arguments) {
    // CommandLineToArgvW reads the first word by the simpler rules for a program's name, and turns
    // an empty line into the path of the running program. The placeholder program.exe takes that
    // place, so that the real arguments are split by the rules for arguments and none at all gives
    // an empty list.
    int count = 0;
    wchar_t** words = CommandLineToArgvW(Wide(u"program.exe " + arguments).c_str(), &count);
    std::vector<std::u16string> split;
    // Starts at 1 to leave out the placeholder. On failure words is null and the result stays
    // empty.
    for (int i = 1; words && i < count; ++i)
        split.emplace_back(words[i], words[i] + wcslen(words[i]));
    // The pointers and the strings they point to are one block, freed in one call once the words
    // are copied.
    LocalFree(words);
    return split;
}

// Owns one reference to a COM object and releases it at the end of the scope. The pointer is open
// so that a call can fill it through &ref.p, which must happen only while it is null, or the
// reference held before would be lost. Nothing here calls AddRef, so a Ref stays where it was made
// and is not copied.
template <typename T> struct Ref {
    ~Ref() {
        if (p)
            p->Release();
    }
    T* operator->() const { return p; }
    T* p = nullptr;
};

// A BSTR for the length of one call: as a temporary in the argument list it lives until the whole
// expression ends, so the callee must not be relied on to keep the pointer.
struct Bstr {
    explicit Bstr(const std::u16string& text) : b(SysAllocString(Wide(text).c_str())) {}
    ~Bstr() { SysFreeString(b); }
    BSTR b;
};

// Takes over the BSTR and frees it, so each string a getter returns goes through here just once.
// The length comes from the BSTR itself; a null one has length 0 and gives an empty text.
std::u16string Text(BSTR text) {
    std::u16string copy(text, text + SysStringLen(text));
    SysFreeString(text);
    return copy;
}

fs::path Program() {
    return driver::BuildProgramFolder() / "corvane-tool.exe";
}

// Holds a connection of its own to the Task Scheduler, beside the program's, so that the tests see
// what was really registered and not just what the program prints. The schedule is turned off
// before and after each test, because the task has one fixed name and would be carried from one
// test into the next.
class Schedule : public testing::Test {
protected:
    void SetUp() override {
        // COM has to be initialised on this thread before any object is created.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ASSERT_TRUE(
            SUCCEEDED(CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_ITaskService, reinterpret_cast<void**>(&service.p))));
        // Empty variants stand for this computer and the current user.
        const VARIANT none{};
        ASSERT_TRUE(SUCCEEDED(service->Connect(none, none, none, none)));
        // The root folder, in which TaskXml looks up the task by its name.
        ASSERT_TRUE(SUCCEEDED(service->GetFolder(Bstr(u"\\").b, &tasks.p)));
        // Clears what an interrupted earlier run may have left. The exit code is not looked at.
        Run({u"schedule", u"--off"});
    }
    void TearDown() override {
        // Runs after a failed assertion in the test as well, so the next test does not meet this
        // one's task.
        Run({u"schedule", u"--off"});
        CoUninitialize();
    }

    // Checks only that the program ran and ended by itself. The exit code is left to the caller,
    // since several tests expect a refusal with 1. The tests use the input for the password line.
    kit::ProgramRun Run(const std::vector<std::u16string>& arguments,
                        const std::string& input = {}) {
        kit::ProgramRun run = kit::RunProgram(Program(), arguments, input);
        EXPECT_TRUE(run.started && run.exitedNormally) << run.output;
        return run;
    }

    // The registered task's definition as the Task Scheduler keeps it; empty
    // when there is no task.
    std::u16string TaskXml() {
        Ref<IRegisteredTask> task;
        // Any failure to get the task counts as no task.
        if (FAILED(tasks->GetTask(Bstr(schedule::kTaskName).b, &task.p)))
            return {};
        // A task that is there but does not give its definition yields "?", so that it cannot pass
        // for the empty text that means no task.
        BSTR xml = nullptr;
        return SUCCEEDED(task->get_Xml(&xml)) ? Text(xml) : u"?";
    }

    // One profile with a file that belongs in every backup and a cookie file, whose absence from
    // the archive shows that leaving out works.
    void WriteProfiles() {
        const fs::path profile = places.profiles() / "abc.default-release";
        WriteFile(places.profiles() / "profiles.ini", "[Profile0]\r\nPath=abc.default-release\r\n");
        WriteFile(profile / "prefs.js", "user_pref(\"a\", 1);");
        WriteFile(profile / "cookies.sqlite", "cookies");
    }

    Ref<ITaskService> service;
    Ref<ITaskFolder> tasks;
    driver::UserPlaces places;
    kit::TempFolder temp{"corvane-schedule"};
};

TEST(TaskArguments, ComeBackAsTheyWereWhenTheProgramSplitsThem) {
    const std::u16string arguments[] = {
        u"plain",
        u"with blanks",
        u"C:\\ends\\with\\",
        u"C:\\a b\\",
        u"say \"hi\"",
        u"\\\"",
        u"a\\\\\"b",
        u"",
        u"tab\there",
        u"\u00fc\u6708 & ^ |",
    };
    // All arguments go into one line, so that a wrongly closed quote also shows in the arguments
    // after it.
    std::u16string line;
    for (const std::u16string& argument : arguments)
        line += (line.empty() ? u"" : u" ") + schedule::QuoteTaskArgument(argument);
    EXPECT_EQ(Split(line), std::vector<std::u16string>(std::begin(arguments), std::end(arguments)))
        << Utf8(line);
}

TEST_F(Schedule, TheTaskRunsTheDailyBackupWhichKeepsTheNewestOfItsFiles) {
    WriteProfiles();
    // Blanks, letters outside ASCII and an ampersand have to survive the command line, the task's
    // definition and the program's output.
    const fs::path folder = temp / "Backups \u00fcber \u6708 & co";
    fs::create_directories(folder);
    // Backups from before the schedule kept its record, and files it must not touch.
    const char* older[] = {"firefox-2020-01-01-0000.cvn", "firefox-2021-06-30-2359.cvn",
                           "firefox-2022-02-03-0405.cvn", "firefox-2023-12-31-1200.cvn"};
    for (const char* name : older)
        WriteFile(folder / name, "an earlier backup");
    // Near misses for the name pattern: a further extension after a full dated name, and a name
    // without a date. They must end up among the rest below.
    const char* others[] = {"notes.txt", "firefox-2019-01-01-0000.cvn.txt", "firefox-latest.cvn"};
    for (const char* name : others)
        WriteFile(folder / name, "not the schedule's");

    // The item is given in small letters here; the task's arguments carry it as Cookies.
    const kit::ProgramRun on = Run({u"schedule", u"--daily", u"--to", folder.u16string(), u"--keep",
                                    u"2", u"--leave-out", u"cookies"});
    ASSERT_EQ(on.exitCode, 0) << on.output;
    EXPECT_NE(on.output.find(Utf8(texts::ScheduleTaskOn(
                  folder.u16string(), 2, u"\\" + std::u16string(schedule::kTaskName)))),
              std::string::npos)
        << on.output;
    // What Wine's Task Scheduler keeps of it: the settings.
    const std::u16string xml = TaskXml();
    // PT6H is six hours in the ISO 8601 notation for durations.
    for (const char16_t* setting :
         {u"<StartWhenAvailable>true</StartWhenAvailable>",
          u"<ExecutionTimeLimit>PT6H</ExecutionTimeLimit>",
          u"<DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>",
          u"<StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>"})
        EXPECT_NE(xml.find(setting), std::u16string::npos) << Utf8(xml);

    // The definition the program registers: daily from midnight, and the action.
    const auto action = schedule::MakeTaskAction(Program(), folder, 2, {flows::ItemKind::Cookies});
    // The action is dereferenced below, so the test cannot go on without it.
    ASSERT_TRUE(action);
    Ref<ITaskDefinition> task;
    schedule::TaskParts parts;
    ASSERT_TRUE(SUCCEEDED(schedule::DefineScheduleTask(*service.p, *action, &task.p, &parts)));
    // The two raw pointers in parts are handed over to Refs, which release them at the end of the
    // test.
    const Ref<ITrigger> trigger{parts.trigger};
    const Ref<IExecAction> run{parts.run};
    Ref<ITaskSettings> settings;
    ASSERT_TRUE(SUCCEEDED(task->get_Settings(&settings.p)));
    // Starts as false, so a getter that fails cannot look like the expected setting.
    VARIANT_BOOL whenAvailable = VARIANT_FALSE;
    settings->get_StartWhenAvailable(&whenAvailable);
    EXPECT_EQ(whenAvailable, VARIANT_TRUE);
    BSTR path = nullptr, arguments = nullptr;
    ASSERT_TRUE(SUCCEEDED(run->get_Path(&path)));
    ASSERT_TRUE(SUCCEEDED(run->get_Arguments(&arguments)));
    EXPECT_EQ(Text(path), Program().u16string());
    // The same words are checked here and run below, so the backups come from the arguments in the
    // definition and not from a second list written by hand.
    const std::vector<std::u16string> split = Split(Text(arguments));
    EXPECT_EQ(split, (std::vector<std::u16string>{u"scheduled-backup", u"--to", folder.u16string(),
                                                  u"--keep", u"2", u"--leave-out", u"Cookies"}));

    // A daily trigger (Wine tells no trigger's type).
    Ref<IDailyTrigger> daily;
    ASSERT_TRUE(
        SUCCEEDED(trigger->QueryInterface(IID_IDailyTrigger, reinterpret_cast<void**>(&daily.p))));
    // Starts at 0, so a getter that fails is not taken for an interval of one day.
    short interval = 0;
    daily->get_DaysInterval(&interval);
    EXPECT_EQ(interval, 1);
    BSTR start = nullptr;
    ASSERT_TRUE(SUCCEEDED(daily->get_StartBoundary(&start)));
    // Only the time is compared, as the date depends on the day of the test. Nothing may follow
    // it: without a Z or an offset the Task Scheduler takes it as local time.
    EXPECT_TRUE(Text(start).ends_with(u"T00:00:00"));
    // The task's command, run as the Task Scheduler runs it, three times:
    // the newest two of the schedule's own backups stay, a new name for
    // each run of the same minute.
    const auto logBefore = fs::exists(schedule::ScheduleLog())
                               ? Contents(schedule::ScheduleLog())
                               : std::string();
    // The names in the order they were made, so written[0] is the oldest of the schedule's own.
    std::vector<std::string> written;
    for (int round = 0; round < 3; ++round) {
        // New files are found by name because their number does not tell: the folder starts with 4
        // + 3 = 7 files and holds 8, 9 and again 9 after the three runs, as the last one adds a
        // file and removes another.
        std::set<std::string> before;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            before.insert(Utf8(entry.path().filename().u16string()));
        const kit::ProgramRun backup = kit::RunProgram(Program(), split);
        ASSERT_EQ(backup.exitCode, 0) << backup.output;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            if (!before.contains(Utf8(entry.path().filename().u16string())))
                written.push_back(Utf8(entry.path().filename().u16string()));
        // Each run adds exactly one name. A run that wrote over the backup of the same minute
        // would add none and fail here.
        ASSERT_EQ(written.size(), std::size_t(round + 1));
    }
    // Sets, because a folder is listed in no promised order.
    std::set<std::string> dated, rest;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = Utf8(entry.path().filename().u16string());
        (schedule::IsDatedBackupName(name) ? dated : rest).insert(name);
    }
    // Of the 4 + 3 = 7 dated files six remain. Only written[0] goes: the schedule keeps 2 of its
    // own 3, and the four from before it do not count although their names fit.
    EXPECT_EQ(dated, (std::set<std::string>{older[0], older[1], older[2], older[3], written[1],
                                            written[2]}));
    EXPECT_EQ(rest, (std::set<std::string>(std::begin(others), std::end(others))));
    for (const char* name : others)
        EXPECT_EQ(Contents(folder / name), "not the schedule's");
    for (const char* name : older)
        EXPECT_EQ(Contents(folder / name), "an earlier backup");
    const fs::path made = folder / written[2];
    const auto entries = kit::ArchiveEntries(driver::BuildProgramFolder() / "7z.exe", made);
    EXPECT_EQ(entries.count(fs::path("abc.default-release") / "prefs.js"), 1u);
    EXPECT_EQ(entries.count(fs::path("abc.default-release") / "cookies.sqlite"), 0u);
    // Cuts off what the log held before, so that only the lines of these three runs are searched.
    const std::string log = Contents(schedule::ScheduleLog()).substr(logBefore.size());
    EXPECT_NE(log.find(written[0] + ": done, 0 older removed\n"), std::string::npos) << log;
    EXPECT_NE(log.find(written[1] + ": done, 0 older removed\n"), std::string::npos) << log;
    EXPECT_NE(log.find(written[2] + ": done, 1 older removed\n"), std::string::npos) << log;

    const kit::ProgramRun off = Run({u"schedule", u"--off"});
    EXPECT_EQ(off.exitCode, 0) << off.output;
    EXPECT_NE(off.output.find(Utf8(texts::kScheduleOff)), std::string::npos) << off.output;
    EXPECT_EQ(TaskXml(), u"");
}

TEST_F(Schedule, AFolderTheTaskCannotCarryIsRefusedAndNothingIsRegistered) {
    // This folder and the one inside the profiles exist, so neither can be refused merely for
    // being missing. The Task Scheduler expands environment variables in an action, and %USERNAME%
    // would be one.
    const fs::path percent = temp / "100%USERNAME%";
    fs::create_directories(percent);
    WriteProfiles();
    const fs::path inside = places.profiles() / "daily";
    fs::create_directories(inside);
    struct Case {
        fs::path folder;
        std::u16string text;
    } cases[] = {
        {percent, texts::kSchedulePercentSign},
        {temp / "missing", texts::NoSuchFolder((temp / "missing").u16string())},
        {inside,
         texts::ScheduleFolderInProfiles(inside.u16string(), places.profiles().u16string())},
    };
    for (const Case& c : cases) {
        const kit::ProgramRun run =
            Run({u"schedule", u"--daily", u"--to", c.folder.u16string(), u"--keep", u"2"});
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find(Utf8(u"Error: " + c.text)), std::string::npos) << run.output;
        // Looked up after each case, so that a task registered in spite of the error is put down
        // to the right folder.
        EXPECT_EQ(TaskXml(), u"");
    }
}

// The passwords that Credential Manager holds for daily backups, by the
// names of their credentials; only generic credentials of this user count.
std::map<std::u16string, std::u16string> KeptPasswords() {
    DWORD count = 0;
    PCREDENTIALW* credentials = nullptr;
    std::map<std::u16string, std::u16string> kept;
    // The call also fails when no credential matches, which gives an empty map.
    if (!CredEnumerateW(L"Corvane Tool/*", 0, &count, &credentials))
        return kept;
    for (DWORD i = 0; i < count; ++i) {
        const CREDENTIALW& credential = *credentials[i];
        EXPECT_EQ(credential.Type, static_cast<DWORD>(CRED_TYPE_GENERIC));
        // The blob is counted in bytes and has no terminator: the nine characters of "second pw"
        // take 18 bytes, hence the division by 2.
        const auto* units = reinterpret_cast<const char16_t*>(credential.CredentialBlob);
        kept.emplace(std::u16string(credential.TargetName,
                                    credential.TargetName + wcslen(credential.TargetName)),
                     std::u16string(units, units + credential.CredentialBlobSize / 2));
    }
    // Frees the array and all its credentials in one call; names and passwords have been copied by
    // then.
    CredFree(credentials);
    return kept;
}

// Every file below the folder that holds the text, in UTF-8 or in UTF-16.
std::vector<fs::path> FilesHolding(const fs::path& folder, const std::u16string& text) {
    const std::string utf8 = Utf8(text);
    // The text's bytes as they lie in memory, two for each unit.
    const std::string utf16(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    std::vector<fs::path> holding;
    // With an error code a missing or unreadable folder ends the walk without an exception, and
    // what was found so far is returned.
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error))
        if (it->is_regular_file(error)) {
            const std::string bytes = Contents(it->path());
            if (bytes.find(utf8) != std::string::npos || bytes.find(utf16) != std::string::npos)
                holding.push_back(it->path());
        }
    return holding;
}

TEST_F(Schedule, APasswordIsKeptInCredentialManagerAloneAndGoesWithTheSchedule) {
    WriteProfiles();
    const fs::path folder = temp / "Daily \u00fcber";
    fs::create_directories(folder);
    // The letter outside ASCII makes the UTF-8 and UTF-16 forms differ in more than zero bytes,
    // while the plain start can be searched for in any output.
    const std::u16string password = u"s3cret p\u00e4ss";
    const std::vector<std::u16string> on{u"schedule", u"--daily", u"--to",      folder.u16string(),
                                         u"--keep",   u"2",       u"--password"};

    // Refused before anything is kept: a password the Backup page refuses,
    // a folder the task cannot carry.
    const fs::path percent = temp / "50%";
    fs::create_directories(percent);
    EXPECT_EQ(Run(on, "ab\n").exitCode, 1);
    EXPECT_EQ(
        Run({u"schedule", u"--daily", u"--to", percent.u16string(), u"--keep", u"2", u"--password"},
            Utf8(password) + "\n")
            .exitCode,
        1);
    EXPECT_TRUE(KeptPasswords().empty());
    EXPECT_EQ(TaskXml(), u"");

    // A set-up that the Task Scheduler fails (a folder where it would write
    // the task's file) forgets the password it had kept.
    const fs::path inTheWay = fs::path(L"C:\\windows\\system32\\tasks") / schedule::kTaskName;
    // False if the folder was already there, so the test removes only what it made.
    ASSERT_TRUE(fs::create_directory(inTheWay));
    const kit::ProgramRun refused = Run(on, Utf8(password) + "\n");
    // Removed before any check, as the registration further down needs the path free.
    fs::remove(inTheWay);
    EXPECT_EQ(refused.exitCode, 1) << refused.output;
    EXPECT_NE(
        refused.output.find(Utf8(u"Error: " + texts::SchedulerFailed(texts::kTaskScheduler, u""))),
        std::string::npos)
        << refused.output;
    EXPECT_TRUE(KeptPasswords().empty());

    // This line ends in CR LF, the ones before in LF alone. The exact comparison below shows that
    // neither character gets into the password.
    const kit::ProgramRun set = Run(on, Utf8(password) + "\r\n");
    ASSERT_EQ(set.exitCode, 0) << set.output;
    EXPECT_EQ(set.output.find("s3cret"), std::string::npos) << set.output;
    const auto kept = KeptPasswords();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.begin()->second, password);
    EXPECT_TRUE(kept.begin()->first.ends_with(folder.u16string()));

    // The task says only where to find it.
    const std::u16string xml = TaskXml();
    ASSERT_NE(xml, u"");
    EXPECT_EQ(xml.find(u"s3cret"), std::u16string::npos);
    // No item is left out, and the last argument asks for a task with a password. The arguments
    // are built here because the registered definition does not show them under Wine.
    const auto action = schedule::MakeTaskAction(Program(), folder, 2, {}, true);
    ASSERT_TRUE(action);
    const std::vector<std::u16string> arguments = Split(action->arguments);
    EXPECT_EQ(arguments.back(), u"--password-from-secret-store");
    EXPECT_EQ(action->arguments.find(u"s3cret"), std::u16string::npos);

    // A run reads it from there.
    const kit::ProgramRun run = kit::RunProgram(Program(), arguments);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::vector<fs::path> made;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        made.push_back(entry.path());
    ASSERT_EQ(made.size(), 1u);
    const fs::path archiver = driver::BuildProgramFolder() / "7z.exe";
    EXPECT_FALSE(kit::ArchiveEntries(archiver, made[0], password).empty());
    // An archive with only its contents encrypted would still list its names, so an empty list
    // shows that the names are hidden too.
    EXPECT_TRUE(kit::ArchiveEntries(archiver, made[0]).empty()) << "not encrypted";

    // In no file of the program's or the Task Scheduler's.
    for (const fs::path& place : {schedule::ScheduleLog().parent_path(), folder,
                                  fs::path("C:\\windows\\system32\\tasks")})
        EXPECT_TRUE(FilesHolding(place, password).empty()) << place.string();

    // Turning the schedule off must take the credential along with the task.
    const kit::ProgramRun off = Run({u"schedule", u"--off"});
    EXPECT_EQ(off.exitCode, 0) << off.output;
    EXPECT_TRUE(KeptPasswords().empty());
    EXPECT_EQ(TaskXml(), u"");
}

// A registration that the Task Scheduler fails (the task's file held open,
// so that it cannot be written) over a working schedule leaves the task and
// the kept password as they were: with a new folder and password, a new
// password for the same folder, or none. Once it goes through, only its
// own password stays.
TEST_F(Schedule, AFailedReRegistrationLeavesTheTaskAndThePasswordAsTheyWere) {
    const fs::path first = temp / "first", second = temp / "second";
    fs::create_directories(first);
    fs::create_directories(second);
    // Adds only the switch; the password itself is handed over as input, never as an argument.
    const auto setUp = [](const fs::path& folder, bool password) {
        std::vector<std::u16string> arguments{u"schedule",        u"--daily", u"--to",
                                              folder.u16string(), u"--keep",  u"2"};
        if (password)
            arguments.push_back(u"--password");
        return arguments;
    };
    ASSERT_EQ(Run(setUp(first, true), "first pw\n").exitCode, 0);
    // The state that every failed attempt below has to leave untouched.
    const std::u16string xml = TaskXml();
    const auto kept = KeptPasswords();
    ASSERT_NE(xml, u"");
    ASSERT_EQ(kept.size(), 1u);

    const fs::path file = fs::path(L"C:\\windows\\system32\\tasks") / schedule::kTaskName;
    // Share mode 0 keeps everyone else from opening the file while the handle is open, so reading
    // access is enough to block the write.
    const HANDLE held =
        CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const struct Attempt {
        fs::path folder;
        const char* password; // none: without --password
    } attempts[] = {{second, "second pw"}, {first, "new pw"}, {second, nullptr}};
    for (const Attempt& attempt : attempts) {
        const kit::ProgramRun failed =
            Run(setUp(attempt.folder, attempt.password != nullptr),
                attempt.password ? std::string(attempt.password) + "\n" : std::string());
        EXPECT_EQ(failed.exitCode, 1) << failed.output;
        EXPECT_NE(failed.output.find(
                      Utf8(u"Error: " + texts::SchedulerFailed(texts::kTaskScheduler, u""))),
                  std::string::npos)
            << failed.output;
        // Compares names and values. For the attempt with the same folder the name alone would not
        // show that the old password had been replaced.
        EXPECT_EQ(KeptPasswords(), kept) << Utf8(attempt.folder.u16string());
    }
    // Has to come before the registrations below, which write the same file.
    CloseHandle(held);
    EXPECT_EQ(TaskXml(), xml);

    ASSERT_EQ(Run(setUp(second, true), "second pw\n").exitCode, 0);
    const auto now = KeptPasswords();
    ASSERT_EQ(now.size(), 1u);
    EXPECT_TRUE(now.begin()->first.ends_with(second.u16string()));
    EXPECT_EQ(now.begin()->second, u"second pw");
    // Without a password the task needs no credential, so the one for the second folder must go as
    // well.
    ASSERT_EQ(Run(setUp(first, false)).exitCode, 0);
    EXPECT_TRUE(KeptPasswords().empty());
}

} // namespace

#include "flows/ItemNames.h"
#include "flows/Texts.h"
#include "platform/FailurePoint.h"
#include "platform/FileOps.h"
#include "platform/Locations.h"
#include "platform/Paths.h"
#include "platform/PlainRun.h"
#include "platform/StateFolder.h"
#include "platform/Utf8.h"
#include "schedule/Schedule.h"
#include "schedule/SchedulePasswords.h"
#include "schedule/SecretStore.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace schedule {

namespace fs = std::filesystem;
namespace texts = flows::texts;

namespace {

constexpr char kDescription[] = "Corvane Tool: the daily backup of the Firefox profiles";
constexpr char kPasswordSwitch[] = "--password-from-secret-store";

// An argument of ExecStart: in double quotes, with systemd's escapes, so
// that blanks, quotes, backslashes, "%" and "$" in a name stay themselves.
std::optional<std::string> UnitArgument(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return std::nullopt;
        if (c == '"' || c == '\\')
            quoted += '\\';
        if (c == '%')
            quoted += '%';
        if (c == '$')
            quoted += '$';
        quoted += c;
    }
    return quoted + "\"";
}

std::string Utf8(const std::u16string& text) {
    return platform::EncodeUtf8(text);
}

// A program on PATH, by its full path; empty when there is none.
std::u16string OnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= folders.size();) {
        const std::size_t colon = std::min(folders.find(':', start), folders.size());
        const fs::path candidate = fs::path(folders.substr(start, colon - start)) / name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return platform::FromPath(candidate);
        start = colon + 1;
    }
    return {};
}

// systemctl --user with the arguments; its output when it failed.
std::optional<std::u16string> Systemctl(const std::vector<std::u16string>& arguments) {
    const std::u16string program = OnPath("systemctl");
    std::vector<std::u16string> all{u"--user"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::string output;
    const platform::ChildOutcome outcome =
        program.empty()
            ? platform::ChildOutcome{}
            : platform::RunChildPlainly({program, all, {}},
                                        [&output](std::string_view part) { output += part; });
    if (outcome.started && outcome.exitedNormally && outcome.exitCode == 0)
        return std::nullopt;
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    return platform::DecodeUtf8(output);
}

std::u16string CommandText(const std::vector<std::u16string>& arguments) {
    std::u16string text = u"systemctl --user";
    for (const std::u16string& argument : arguments)
        text += u" " + argument;
    return text;
}

std::u16string TimerName() {
    return platform::DecodeUtf8(std::string(kUnitName) + ".timer");
}

fs::path UnitFile(const char* kind) {
    return UserUnitFolder() / (std::string(kUnitName) + kind);
}

// Where `systemctl enable` links the timer, and the link.
fs::path WantedBy() {
    return UserUnitFolder() / "timers.target.wants";
}

fs::path EnabledLink() {
    return WantedBy() / (std::string(kUnitName) + ".timer");
}

std::optional<std::string> Contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The schedule as it stands, for a set-up that fails to put back.
struct UnitsOnDisk {
    std::optional<std::string> service;
    std::optional<std::string> timer;
    bool enabled = false;
    bool active = false;
    // The folders a set-up may make, innermost first.
    std::vector<fs::path> missing;

    bool AsksForPassword() const {
        return service && service->find(kPasswordSwitch) != std::string::npos;
    }
};

UnitsOnDisk ReadUnits() {
    UnitsOnDisk units;
    units.service = Contents(UnitFile(".service"));
    units.timer = Contents(UnitFile(".timer"));
    std::error_code error;
    units.enabled = fs::is_symlink(EnabledLink(), error);
    units.active = units.timer && !Systemctl({u"is-active", u"--quiet", TimerName()});
    for (fs::path folder = WantedBy(); folder.has_relative_path(); folder = folder.parent_path()) {
        if (fs::exists(folder, error))
            break;
        units.missing.push_back(folder);
    }
    return units;
}

// Written whole under another name, then put in place in one step.
void ReplaceFile(const fs::path& file, const std::string& text) {
    const fs::path writing = file.parent_path() / (file.filename().string() + ".new");
    platform::WriteFileDurably(writing, text);
    platform::FailurePoint::Pass("Cannot write file", file);
    std::error_code error;
    fs::rename(writing, file, error);
    if (error) {
        fs::remove(writing, error);
        throw platform::FileOpError::About("Cannot write file", file, error);
    }
}

// systemctl --user changing the schedule, a step of the set-up that a test can fail.
std::optional<std::u16string> Change(const std::vector<std::u16string>& arguments) {
    platform::FailurePoint::Pass("Cannot run", CommandText(arguments));
    return Systemctl(arguments);
}

// The set-up's steps: the units written, systemd told, the timer enabled and
// started. The error line when one fails.
std::optional<std::u16string> SetUpUnits(const ScheduleUnits& units) {
    try {
        platform::MakeFolders(UserUnitFolder());
        ReplaceFile(UnitFile(".service"), units.service);
        ReplaceFile(UnitFile(".timer"), units.timer);
        for (const std::vector<std::u16string>& step :
             {std::vector<std::u16string>{u"daemon-reload"},
              std::vector<std::u16string>{u"enable", u"--now", TimerName()}})
            if (const auto failure = Change(step))
                return texts::SchedulerFailed(CommandText(step), *failure);
    } catch (const platform::FileOpError& error) {
        return texts::SchedulerFailed(platform::FromPath(UserUnitFolder()),
                                      platform::DecodeUtf8(error.what()));
    }
    return std::nullopt;
}

// After a set-up that failed: the units, their enabled and started state
// and the folders as they were.
void PutBack(const UnitsOnDisk& before) {
    std::error_code ignored;
    if (!before.enabled && fs::is_symlink(EnabledLink(), ignored)) {
        Systemctl({u"disable", TimerName()});
        fs::remove(EnabledLink(), ignored);
    }
    if (!before.active)
        Systemctl({u"stop", TimerName()});
    const auto restore = [&ignored](const fs::path& file, const std::optional<std::string>& text) {
        fs::remove(file.parent_path() / (file.filename().string() + ".new"), ignored);
        if (!text)
            fs::remove(file, ignored);
        else if (Contents(file) != text)
            try {
                ReplaceFile(file, *text);
            } catch (const platform::FileOpError&) {
                // It stays as the failed step left it; the error said so.
            }
    };
    restore(UnitFile(".service"), before.service);
    restore(UnitFile(".timer"), before.timer);
    for (const fs::path& made : before.missing) // innermost first, each once empty
        fs::remove(made, ignored);
    Systemctl({u"daemon-reload"});
}

} // namespace

std::optional<ScheduleUnits> MakeScheduleUnits(const fs::path& program, const fs::path& folder,
                                               int keep, const std::vector<flows::ItemKind>& leftOut,
                                               bool withPassword) {
    std::vector<std::string> arguments{program.string(), "scheduled-backup", "--to",
                                       folder.string(),  "--keep",           std::to_string(keep)};
    if (!leftOut.empty()) {
        std::string items;
        for (const flows::ItemKind item : leftOut)
            items += (items.empty() ? "" : ",") + Utf8(flows::ItemName(item));
        arguments.insert(arguments.end(), {"--leave-out", items});
    }
    if (withPassword)
        arguments.push_back(kPasswordSwitch);
    std::string execStart = "ExecStart=";
    for (const std::string& argument : arguments) {
        const std::optional<std::string> quoted = UnitArgument(argument);
        if (!quoted)
            return std::nullopt;
        execStart += (&argument == &arguments.front() ? "" : " ") + *quoted;
    }
    ScheduleUnits units;
    // A oneshot service has no start timeout of its own: a run that hangs
    // would hold back every later day's. 1.5 GB of profiles take about six
    // minutes of 7-Zip here; six hours is far beyond any real backup, and
    // still ends a stuck run long before the next day's is due.
    units.service = std::string("[Unit]\nDescription=") + kDescription +
                    "\n\n[Service]\nType=oneshot\nTimeoutStartSec=6h\n" + execStart + "\n";
    units.timer = std::string("[Unit]\nDescription=") + kDescription +
                  "\n\n[Timer]\nOnCalendar=daily\nPersistent=true\n\n[Install]\n"
                  "WantedBy=timers.target\n";
    return units;
}

fs::path UserUnitFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/')
        return fs::path(config) / "systemd" / "user";
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : "") / ".config" / "systemd" / "user";
}

ScheduleResult TurnScheduleOn(const ScheduleSettings& settings) {
    const fs::path folder = ScheduleFolderPath(settings.folder);
    if (const auto refusal = FolderToScheduleRefusal(folder))
        return {false, *refusal};
    const std::optional<ScheduleUnits> units =
        MakeScheduleUnits(platform::ToPath(platform::ExecutablePath()), folder, settings.keep,
                          settings.leftOut, settings.password.has_value());
    if (!units)
        return {false, texts::kScheduleControlCharacter};
    std::optional<std::u16string> password;
    if (settings.password) {
        const flows::PasswordVerdict verdict = SchedulePasswordVerdict(*settings.password);
        if (!verdict.Accepted())
            return {false, verdict.refusal};
        password = verdict.password;
    }
    const UnitsOnDisk before = ReadUnits();
    PasswordChange passwords;
    if (password || before.AsksForPassword())
        if (const auto refusal = passwords.Make(platform::FromPath(folder), password))
            return {false, *refusal};
    if (const auto failure = SetUpUnits(*units)) {
        PutBack(before);
        passwords.Undo();
        return {false, *failure};
    }
    return {true, texts::ScheduleOn(platform::FromPath(folder), settings.keep,
                                    platform::FromPath(UnitFile(".timer")))};
}

ScheduleResult TurnScheduleOff() {
    const UnitsOnDisk before = ReadUnits();
    const std::vector<std::u16string> disable{u"disable", u"--now", TimerName()};
    if (before.timer)
        if (const auto failure = Systemctl(disable))
            return {false, texts::SchedulerFailed(CommandText(disable), *failure)};
    std::error_code ignored;
    for (const char* kind : {".service", ".timer"})
        fs::remove(UnitFile(kind), ignored);
    if (before.timer)
        Systemctl({u"daemon-reload"});
    // Passwords of earlier set-ups go too; only the schedule's own must.
    const std::optional<std::u16string> notForgotten = ForgetSchedulePasswords();
    if (notForgotten && before.AsksForPassword())
        return {false, texts::ScheduleOffPasswordKept(*notForgotten)};
    return {true, texts::kScheduleOff};
}

} // namespace schedule

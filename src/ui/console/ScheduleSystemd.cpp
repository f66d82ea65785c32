/*
 * Turns the daily backup on and off through a systemd user timer. Turning it on checks the folder,
 * composes both unit texts, keeps the password if one is asked for, writes the files, then has
 * systemctl reload and enable the timer; a failure in the last two stages undoes the setup.
 * Turning it off disables the timer first and only then removes the files and passwords. Helpers
 * that can fail return an optional, but the meaning differs: from Systemctl a value is the
 * failure, from MakeScheduleUnits it is the result.
 */
#include "operations/Texts.h"
#include "platform/FileOps.h"
#include "platform/Locations.h"
#include "platform/Paths.h"
#include "platform/StateFolder.h"
#include "platform/Utf8.h"
#include "ui/console/ConsoleForm.h"
#include "ui/console/ConsoleRunner.h"
#include "ui/console/Schedule.h"
#include "ui/console/SecretStore.h"

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

namespace ui::console {

namespace fs = std::filesystem;
namespace texts = operations::texts;

namespace {

constexpr char kDescription[] = "Corvane Tool: the daily backup of the Firefox profiles";

// An argument of ExecStart: in double quotes, with systemd's escapes, so
// that blanks, quotes, backslashes, "%" and "$" in a name stay themselves.
std::optional<std::string> UnitArgument(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        // A line feed would end the ExecStart line early, so control characters refuse the whole
        // argument. The cast keeps UTF-8 bytes from 0x80 up from counting as negative and being
        // refused too.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return std::nullopt;
        if (c == '"' || c == '\\')
            quoted += '\\';
        // systemd expands % specifiers and $ variables even inside quotes; doubling makes them
        // literal. A folder named 50% "a" comes out as "50%% \"a\"".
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
    // With "/usr/bin:/bin" the first colon is at 8, so the first folder is characters 0 to 7 and
    // the next starts at 9. No further colon is found, min turns npos into the size 13, and start
    // becomes 14, which ends the loop.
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
    ConsoleRunner runner;
    const platform::ChildOutcome outcome =
        program.empty() ? platform::ChildOutcome{}
                        : runner.RunChild({program, all, {}},
                                          [&output](std::string_view part) { output += part; });
    // Anything but a normal exit with code 0 counts as a failure, even when the output is empty;
    // callers must test the optional, not its text.
    if (outcome.started && outcome.exitedNormally && outcome.exitCode == 0)
        return std::nullopt;
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    return platform::DecodeUtf8(output);
}

// For error messages only: the arguments are joined without quoting, while Systemctl hands them to
// the child as a list.
std::u16string CommandText(const std::vector<std::u16string>& arguments) {
    std::u16string text = u"systemctl --user";
    for (const std::u16string& argument : arguments)
        text += u" " + argument;
    return text;
}

} // namespace

std::optional<ScheduleUnits> MakeScheduleUnits(const fs::path& program, const fs::path& folder,
                                               int keep, const std::vector<std::string>& leftOut,
                                               bool withPassword) {
    std::vector<std::string> arguments{program.string(), "scheduled-backup", "--to",
                                       folder.string(),  "--keep",           std::to_string(keep)};
    if (!leftOut.empty()) {
        std::string items;
        // The items are joined by commas into a single argument, with no comma before the first.
        for (const std::string& control : leftOut)
            items += (items.empty() ? "" : ",") + Utf8(ItemName(control));
        arguments.insert(arguments.end(), {"--leave-out", items});
    }
    // Only this flag reaches the unit; the password is not even passed to this method.
    if (withPassword)
        arguments.push_back("--password-from-secret-store");
    std::string execStart = "ExecStart=";
    for (const std::string& argument : arguments) {
        const std::optional<std::string> quoted = UnitArgument(argument);
        if (!quoted)
            return std::nullopt;
        // Comparing addresses finds the first argument, which gets no blank before it, giving
        // ExecStart="program" "scheduled-backup" "--to" and so on.
        execStart += (&argument == &arguments.front() ? "" : " ") + *quoted;
    }
    ScheduleUnits units;
    units.service = std::string("[Unit]\nDescription=") + kDescription +
                    "\n\n[Service]\nType=oneshot\n" + execStart + "\n";
    // The timer names no service, so systemd starts the one with the same base name; both files
    // must therefore share kUnitName. The Install section is what enable acts on, and daily means
    // midnight.
    units.timer = std::string("[Unit]\nDescription=") + kDescription +
                  "\n\n[Timer]\nOnCalendar=daily\nPersistent=true\n\n[Install]\n"
                  "WantedBy=timers.target\n";
    return units;
}

fs::path UserUnitFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the XDG rules ask, and the folder under HOME is
    // used.
    if (config && config[0] == '/')
        return fs::path(config) / "systemd" / "user";
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : "") / ".config" / "systemd" / "user";
}

int TurnScheduleOn(const Command& command, const std::u16string& password, ConsoleOutput& output) {
    const std::optional<fs::path> chosen = FolderToSchedule(command, output);
    if (!chosen)
        return kFailed;
    const fs::path& folder = *chosen;
    // Composed before the password is stored or a file is written, so a path that a unit cannot
    // carry is refused with nothing to undo.
    const std::optional<ScheduleUnits> units =
        MakeScheduleUnits(platform::ToPath(platform::ExecutablePath()), folder, command.keep,
                          command.leftOut, command.passwordFromInput);
    if (!units) {
        output.Line(u"Error: " + std::u16string(texts::kScheduleControlCharacter));
        return kFailed;
    }
    if (command.passwordFromInput && !KeepPasswordToSchedule(folder, password, output))
        return kFailed;
    const fs::path unitFolder = UserUnitFolder();
    const fs::path service = unitFolder / (std::string(kUnitName) + ".service");
    const fs::path timer = unitFolder / (std::string(kUnitName) + ".timer");
    const std::vector<std::u16string> enable{
        u"enable", u"--now", platform::DecodeUtf8(std::string(kUnitName) + ".timer")};
    std::optional<std::u16string> failure;
    std::u16string failed;
    std::vector<fs::path> madeFolders;
    try {
        // The folders this call had to create are remembered, so that a failure can take them away
        // again.
        madeFolders = platform::MakeFolders(unitFolder);
        platform::WriteFileDurably(service, units->service);
        platform::WriteFileDurably(timer, units->timer);
        // systemd has to reread its unit files before it can enable the new timer. Each assignment
        // is also the test: a value means that step failed, and failed then names the command for
        // the message.
        if ((failure = Systemctl({u"daemon-reload"})))
            failed = CommandText({u"daemon-reload"});
        else if ((failure = Systemctl(enable)))
            failed = CommandText(enable);
    } catch (const platform::FileOpError& error) {
        failure = platform::DecodeUtf8(error.what());
        failed = platform::FromPath(unitFolder);
    }
    if (failure) {
        // Nothing half set up stays behind.
        std::error_code ignored;
        fs::remove(service, ignored);
        fs::remove(timer, ignored);
        // fs::remove does not delete a folder that still has something in it, so other units
        // placed there keep their folder.
        for (const fs::path& made : madeFolders) // innermost first
            fs::remove(made, ignored);
        if (command.passwordFromInput)
            ForgetSchedulePasswords();
        // Lets systemd drop the units just removed. Its result is unused, so the message tells the
        // first failure.
        Systemctl({u"daemon-reload"});
        output.Line(u"Error: " + texts::SchedulerFailed(failed, *failure));
        return kFailed;
    }
    output.Line(
        texts::ScheduleOn(platform::FromPath(folder), command.keep, platform::FromPath(timer)));
    return kDone;
}

int TurnScheduleOff(ConsoleOutput& output) {
    const std::vector<std::u16string> disable{
        u"disable", u"--now", platform::DecodeUtf8(std::string(kUnitName) + ".timer")};
    const fs::path unitFolder = UserUnitFolder();
    std::error_code ignored;
    // Without a timer file there is nothing to disable, so systemctl is not called and switching
    // off an absent schedule still succeeds.
    const bool hadUnits = fs::exists(unitFolder / (std::string(kUnitName) + ".timer"), ignored);
    const std::optional<std::u16string> failure = hadUnits ? Systemctl(disable) : std::nullopt;
    // Returning here leaves the unit files and passwords in place, so a timer that may still be
    // active keeps what it needs and the command can be repeated.
    if (failure) {
        output.Line(u"Error: " + texts::SchedulerFailed(CommandText(disable), *failure));
        return kFailed;
    }
    for (const char* kind : {".service", ".timer"})
        fs::remove(unitFolder / (std::string(kUnitName) + kind), ignored);
    ForgetSchedulePasswords();
    // Comes after the removal, since a reload before it would find the files again.
    if (hadUnits)
        Systemctl({u"daemon-reload"});
    output.Line(texts::kScheduleOff);
    return kDone;
}

} // namespace ui::console

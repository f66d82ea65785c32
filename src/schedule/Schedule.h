#pragma once
// The daily backup. On Linux a systemd user timer (Persistent, so that a day
// missed while the computer was off is made up at the next start) and its
// service; on Windows a task of the user's in the Task Scheduler, started as
// soon as possible after a missed start. Either runs this program's
// scheduled-backup command. Each run writes a dated file into the chosen
// folder, never over another file, keeps the newest of the files the
// schedule wrote (ScheduleRecord.h) and never touches any other, and adds
// one line to a log in the state folder. A set-up is all or nothing: one
// that fails leaves the schedule and the kept password as they were.

#include "flows/ItemNames.h"
#include "flows/PasswordRules.h"

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace schedule {

// What a set-up is asked for.
struct ScheduleSettings {
    std::u16string folder; // as given
    int keep = 0;          // how many of its backups it keeps
    std::vector<flows::ItemKind> leftOut; // the backup items left out
    // The password as typed; none: the backups have none.
    std::optional<std::u16string> password;
};

// How a set-up or a turn-off ended: done, with the line that says so; or
// refused or failed, with why. Either way the set-up is all or nothing.
struct ScheduleResult {
    bool done = false;
    std::u16string text;
};

#ifndef _WIN32
inline constexpr char kUnitName[] = "corvane-tool-backup";

struct ScheduleUnits {
    std::string service;
    std::string timer;
};

// The units' text for the program, the folder, the count to keep and the
// items left out; with a password, the service asks the secret store for
// it. Nothing when a path holds a character a unit's line cannot carry.
std::optional<ScheduleUnits> MakeScheduleUnits(const std::filesystem::path& program,
                                               const std::filesystem::path& folder, int keep,
                                               const std::vector<flows::ItemKind>& leftOut,
                                               bool withPassword = false);

// Where systemd looks for this user's units.
std::filesystem::path UserUnitFolder();
#endif

// The daily backup on, as `settings` ask, and off.
ScheduleResult TurnScheduleOn(const ScheduleSettings& settings);
ScheduleResult TurnScheduleOff();

// The folder as given, by its full path.
std::filesystem::path ScheduleFolderPath(const std::u16string& folder);
// What both systems check before setting the schedule up: the folder
// (ScheduleFolderPath's) is one a backup file may go into, by the Backup
// button's rules and words (no quotes; there, and writable), its name one
// the timer can carry (valid UTF-8 on Linux), and it lies outside the
// profiles folder. The refusal's text.
std::optional<std::u16string> FolderToScheduleRefusal(const std::filesystem::path& folder);
// What each run checks again: the folder lies outside the profiles folder
// (`profiles`). The refusal's text.
std::optional<std::u16string> ScheduledFolderRefusal(const std::filesystem::path& folder,
                                                     const std::u16string& profiles);
// The password as typed, by the Backup page's rules.
flows::PasswordVerdict SchedulePasswordVerdict(const std::u16string& typed);

std::tm LocalTime(std::time_t time);
// firefox-YYYY-MM-DD-HHMM.cvn, in local time; from the second on,
// firefox-YYYY-MM-DD-HHMM-N.cvn, for another run in the same minute.
std::string DatedBackupName(std::time_t time, int nth = 1);
bool IsDatedBackupName(const std::string& name);

// The log of scheduled runs, in the state folder.
std::filesystem::path ScheduleLog();
void AppendToScheduleLog(const std::string& line);

} // namespace schedule

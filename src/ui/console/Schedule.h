#pragma once
// The daily backup. On Linux a systemd user timer (Persistent, so that a day
// missed while the computer was off is made up at the next start) and its
// service; on Windows a task of the user's in the Task Scheduler, started as
// soon as possible after a missed start. Either runs this program's
// scheduled backup. Each run writes a dated file into the chosen folder,
// keeps the newest of those files and never touches any other, and adds one
// line to a log in the state folder.

#include "ui/console/CommandLine.h"
#include "ui/console/ConsoleOutput.h"

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ui::console {

#ifndef _WIN32
inline constexpr char kUnitName[] = "corvane-tool-backup";

struct ScheduleUnits {
    std::string service;
    std::string timer;
};

// The units' text for the program, the folder, the count to keep and the
// items left out (their control names); with a password, the service asks
// the secret store for it. Nothing when a path holds a character a unit's
// line cannot carry.
std::optional<ScheduleUnits> MakeScheduleUnits(const std::filesystem::path& program,
                                               const std::filesystem::path& folder, int keep,
                                               const std::vector<std::string>& leftOut,
                                               bool withPassword = false);

// Where systemd looks for this user's units.
std::filesystem::path UserUnitFolder();
#endif

// schedule --daily (`password` read for --password) and schedule --off;
// the exit code.
int TurnScheduleOn(const Command& command, const std::u16string& password, ConsoleOutput& output);
int TurnScheduleOff(ConsoleOutput& output);

// What both systems check before setting the schedule up, each refusal told:
// the folder exists (its full path is given back); a password passes the
// Backup page's rules and is kept in the secret store.
std::optional<std::filesystem::path> FolderToSchedule(const Command& command,
                                                      ConsoleOutput& output);
bool KeepPasswordToSchedule(const std::filesystem::path& folder, const std::u16string& password,
                            ConsoleOutput& output);

std::tm LocalTime(std::time_t time);
// firefox-YYYY-MM-DD-HHMM.cvn, in local time.
std::string DatedBackupName(std::time_t time);
bool IsDatedBackupName(const std::string& name);
// Removes all but the newest `keep` of the dated backups in the folder, and
// nothing else; returns those it removed.
std::vector<std::filesystem::path> KeepNewest(const std::filesystem::path& folder, int keep);

// The log of scheduled runs, in the state folder.
std::filesystem::path ScheduleLog();
void AppendToScheduleLog(const std::string& line);

} // namespace ui::console

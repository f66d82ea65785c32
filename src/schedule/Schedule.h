#pragma once
// The daily backup. On Linux a systemd user timer (Persistent, so that a day
// missed while the computer was off is made up at the next start) and its
// service; on Windows a task of the user's in the Task Scheduler, started as
// soon as possible after a missed start. Either runs this program's
// scheduled backup (ScheduledRun.h). Each run writes a dated file into the
// chosen folder, never over another file, keeps the newest of the files the
// schedule wrote (ScheduleRecord.h) and never touches any other, and adds
// one line to a log in the state folder. A set-up is all or nothing: one
// that fails leaves the schedule and the kept password as they were.

#include "cli/CommandLine.h"
#include "cli/ConsoleOutput.h"

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace schedule {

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

// schedule --daily (`password` read for --password) and schedule --off;
// the exit code.
int TurnScheduleOn(const cli::Command& command, const std::u16string& password, cli::ConsoleOutput& output);
int TurnScheduleOff(cli::ConsoleOutput& output);

// What both systems check before setting the schedule up, each refusal told:
// the folder is one a backup file may go into, by the Backup button's rules
// and words (no quotes; there, and writable), its name one the timer can
// carry (valid UTF-8 on Linux), and it lies outside the profiles folder. Its
// full path is given back.
std::optional<std::filesystem::path> FolderToSchedule(const cli::Command& command,
                                                      cli::ConsoleOutput& output);
// What each run checks again: the folder lies outside the profiles folder
// (`profiles`). The refusal's text.
std::optional<std::u16string> ScheduledFolderRefusal(const std::filesystem::path& folder,
                                                     const std::u16string& profiles);
// The password as typed, when it passes the Backup page's rules; else the
// refusal is told.
std::optional<std::u16string> PasswordToSchedule(const std::u16string& typed,
                                                 cli::ConsoleOutput& output);
// A line of the set-up's text, as an error.
void TellScheduleError(cli::ConsoleOutput& output, const std::u16string& text);

std::tm LocalTime(std::time_t time);
// firefox-YYYY-MM-DD-HHMM.cvn, in local time; from the second on,
// firefox-YYYY-MM-DD-HHMM-N.cvn, for another run in the same minute.
std::string DatedBackupName(std::time_t time, int nth = 1);
bool IsDatedBackupName(const std::string& name);

// The log of scheduled runs, in the state folder.
std::filesystem::path ScheduleLog();
void AppendToScheduleLog(const std::string& line);

} // namespace schedule

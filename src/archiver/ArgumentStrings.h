#pragma once
// The archiver's three argument strings. Each is the 7-Zip command and its
// switches exactly as the runner hands them over; the runner adds the
// program itself. Paths are used as given (no trailing separator on the
// profiles folder); the switch pieces come ready-made from the operations:
//   exclusionSwitches: empty, or " " + the -xr!"pattern" switches + " "
//   passwordSwitch:    empty, or " -p\"" + password + "\" "

#include <string>

namespace archiver {

// The archive is always 7z, whatever the name's ending, with its names
// encrypted too when there is a password (-mhe=on does nothing without
// one). The whole folder goes in: every name at every depth, folders
// included; `*.*` would take only names with a dot.
// a -t7z -mhe=on -r "BACKUP" "PROFILES/*"EXCLUSIONS PASSWORD
std::u16string BackupArguments(const std::u16string& backupFile,
                               const std::u16string& profilesFolder,
                               const std::u16string& exclusionSwitches,
                               const std::u16string& passwordSwitch);

// Only a 7z archive is read, and its name is taken literally (-spd): a "*"
// or "?" in it is no wildcard.
// t -t7z -spd "BACKUP"PASSWORD
std::u16string TestArguments(const std::u16string& backupFile,
                             const std::u16string& passwordSwitch);

// x -t7z -spd -y -o"FOLDER" "BACKUP"PASSWORD
std::u16string ExtractArguments(const std::u16string& profilesFolder,
                                const std::u16string& backupFile,
                                const std::u16string& passwordSwitch);

} // namespace archiver

#pragma once
// The archiver's three argument strings. Each is the 7-Zip command and its
// switches exactly as the runner hands them over; the runner adds the
// program itself. Paths are used as given (no trailing separator on the
// profiles folder); the switch pieces come ready-made from the operations:
//   exclusionSwitches: empty, or " " + the -xr!"pattern" switches + " "
//   passwordSwitch:    empty, or " -p\"" + password + "\" "

#include <string>

namespace archiver {

// a -r "BACKUP" "PROFILES/*.*"EXCLUSIONS PASSWORD
std::u16string BackupArguments(const std::u16string& backupFile,
                               const std::u16string& profilesFolder,
                               const std::u16string& exclusionSwitches,
                               const std::u16string& passwordSwitch);

// t "BACKUP"PASSWORD
std::u16string TestArguments(const std::u16string& backupFile,
                             const std::u16string& passwordSwitch);

// x -y -o"PROFILES" "BACKUP"PASSWORD
std::u16string ExtractArguments(const std::u16string& profilesFolder,
                                const std::u16string& backupFile,
                                const std::u16string& passwordSwitch);

} // namespace archiver

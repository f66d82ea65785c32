/*
 * Builds the 7-Zip argument strings for backup, test and extraction from fixed switches, quoted
 * paths and the caller's ready-made switch pieces.
 */
#include "archiver/ArgumentStrings.h"

#include "platform/Paths.h"

namespace archiver {

std::u16string BackupArguments(const std::u16string& backupFile,
                               const std::u16string& profilesFolder,
                               const std::u16string& exclusionSwitches,
                               const std::u16string& passwordSwitch) {
    // Nothing is put between the closing quote and the pieces after it: each must bring its own
    // leading blank, or it would join the path's argument.
    return u"a -t7z -mhe=on -r \"" + backupFile + u"\" \"" + profilesFolder + platform::kSeparator +
           u"*\"" + exclusionSwitches + passwordSwitch;
}

std::u16string TestArguments(const std::u16string& backupFile,
                             const std::u16string& passwordSwitch) {
    return u"t -t7z -spd \"" + backupFile + u"\"" + passwordSwitch;
}

std::u16string ExtractArguments(const std::u16string& profilesFolder,
                                const std::u16string& backupFile,
                                const std::u16string& passwordSwitch) {
    // With -y 7-Zip asks nothing before it overwrites files, so the run does not wait for an
    // answer.
    return u"x -t7z -spd -y -o\"" + profilesFolder + u"\" \"" + backupFile + u"\"" + passwordSwitch;
}

} // namespace archiver

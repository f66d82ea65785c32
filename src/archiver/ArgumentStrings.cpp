#include "archiver/ArgumentStrings.h"

#include "platform/Paths.h"

namespace archiver {

std::u16string BackupArguments(const std::u16string& backupFile,
                               const std::u16string& profilesFolder,
                               const std::u16string& exclusionSwitches,
                               const std::u16string& passwordSwitch) {
    return u"a -r \"" + backupFile + u"\" \"" + profilesFolder + platform::kSeparator + u"*.*\"" +
           exclusionSwitches + passwordSwitch;
}

std::u16string TestArguments(const std::u16string& backupFile,
                             const std::u16string& passwordSwitch) {
    return u"t \"" + backupFile + u"\"" + passwordSwitch;
}

std::u16string ExtractArguments(const std::u16string& profilesFolder,
                                const std::u16string& backupFile,
                                const std::u16string& passwordSwitch) {
    return u"x -y -o\"" + profilesFolder + u"\" \"" + backupFile + u"\"" + passwordSwitch;
}

} // namespace archiver

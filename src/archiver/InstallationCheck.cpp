/*
 * Tells whether the archiver is usable by looking for its two files and probing the archiver's
 * bytes; one failed test is enough for false.
 */
#include "archiver/InstallationCheck.h"

#include "archiver/ArchiverBytes.h"
#include "archiver/ByteProbe.h"
#include "platform/Paths.h"

namespace archiver {

bool CheckInstallation(const std::u16string& appPath) {
    bool installed = true;
    // The names are joined on without a separator, so appPath must end with one.
    if (!platform::FileExists(appPath + kArchiverName))
        installed = false;
    if (!platform::FileExists(appPath + kArchiverLibraryName))
        installed = false;
    if (!MatchArchiverBytes(appPath + kArchiverName, kArchiverBytes))
        installed = false;
    return installed;
}

} // namespace archiver

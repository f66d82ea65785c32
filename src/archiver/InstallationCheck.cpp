#include "archiver/InstallationCheck.h"

#include "archiver/ArchiverBytes.h"
#include "archiver/ByteProbe.h"
#include "platform/Paths.h"

namespace archiver {

bool CheckInstallation(ui::Form& form, const std::u16string& appPath) {
    // Every test runs every time, so the box comes once however many fail.
    bool installed = true;
    if (!platform::FileExists(appPath + kArchiverName))
        installed = false;
    if (!platform::FileExists(appPath + kArchiverLibraryName))
        installed = false;
    if (!MatchArchiverBytes(appPath + kArchiverName, kArchiverBytes))
        installed = false;
    if (!installed)
        form.ShowMessage(ui::BoxKind::Error, u"Error, you need to reinstall the software.",
                         ui::BoxButton::OK);
    return installed;
}

} // namespace archiver

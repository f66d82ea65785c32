#include "operations/Checks.h"

#include "archiver/InstallationCheck.h"
#include "guard/BrowserGuard.h"
#include "operations/Texts.h"

namespace operations {

bool BrowserRunning(Form& form, const std::u16string& profilesPath) {
    if (!guard::IsBrowserRunning(profilesPath))
        return false;
    form.ShowMessage(BoxKind::Information, texts::kCloseFirefox, BoxButton::No);
    return true;
}

bool ArchiverInstalled(Form& form, const std::u16string& appPath) {
    if (archiver::CheckInstallation(appPath))
        return true;
    form.ShowMessage(BoxKind::Error, texts::kReinstall, BoxButton::OK);
    return false;
}

} // namespace operations

/*
 * Pairs each test an operation needs with one box that tells the user why it cannot go on, so a
 * caller only has to stop. The stopping answer differs: BrowserRunning gives true,
 * ArchiverInstalled false and TakeOperationLock an empty optional.
 */
#include "operations/Checks.h"

#include "archiver/InstallationCheck.h"
#include "guard/BrowserGuard.h"
#include "operations/Texts.h"
#include "platform/FileOps.h"
#include "platform/Utf8.h"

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

std::optional<platform::OperationLock> TakeOperationLock(Form& form, const std::u16string& cannot) {
    std::u16string reason;
    try {
        // A null result and a thrown FileOpError both fall through to the single box at the end
        // and differ only in the reason it shows.
        if (std::optional<platform::OperationLock> alone = platform::OperationLock::TryTake())
            return alone;
        reason = texts::kAnotherCopyBusy;
    } catch (const platform::FileOpError& error) {
        reason = texts::StateFolderUnusable(platform::DecodeUtf8(error.what()));
    }
    form.ShowMessage(BoxKind::Error, texts::WithReason(cannot, reason), BoxButton::OK);
    return std::nullopt;
}

} // namespace operations

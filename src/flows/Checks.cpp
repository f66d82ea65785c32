#include "flows/Checks.h"

#include "archiver/InstallationCheck.h"
#include "firefox/BrowserGuard.h"
#include "firefox/ProfileListFiles.h"
#include "flows/Texts.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"
#include "platform/Utf8.h"

namespace flows {

namespace {

std::vector<std::u16string> ListedProfilePaths(const std::u16string& profilesFolder) {
    std::vector<std::u16string> paths;
    for (const std::filesystem::path& folder : firefox::ListedProfileFolders(profilesFolder))
        paths.push_back(platform::FromPath(platform::ToPath(profilesFolder) / folder));
    return paths;
}

} // namespace

bool IsFirefoxRunning(const std::u16string& profilesPath) {
    return firefox::IsBrowserRunning(profilesPath, ListedProfilePaths);
}

bool BrowserRunning(Form& form, const std::u16string& profilesPath) {
    if (!IsFirefoxRunning(profilesPath))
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
        if (std::optional<platform::OperationLock> alone = platform::OperationLock::TryTake())
            return alone;
        reason = texts::kAnotherCopyBusy;
    } catch (const platform::FileOpError& error) {
        reason = texts::StateFolderUnusable(platform::DecodeUtf8(error.what()));
    }
    form.ShowMessage(BoxKind::Error, texts::WithReason(cannot, reason), BoxButton::OK);
    return std::nullopt;
}

} // namespace flows

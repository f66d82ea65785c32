/*
 * Puts each condition that stops an operation into the same shape: nothing when the operation may
 * go on, otherwise the outcome of Refuse, which is given the box to show. The lock check also
 * hands the lock itself back through the caller's optional.
 */
#include "flows/Checks.h"

#include "archiver/InstallationCheck.h"
#include "firefox/BrowserGuard.h"
#include "firefox/ProfileListFiles.h"
#include "flows/Progress.h"
#include "flows/Texts.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"
#include "platform/Utf8.h"

namespace flows {

namespace {

// Joined with the path operator, under which an absolute entry replaces the left side: a profile
// listed by its full path keeps that path, while a relative one lands under the profiles folder.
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

std::optional<Outcome> BrowserRunning(FrontEnd& front, const std::u16string& profilesPath) {
    if (!IsFirefoxRunning(profilesPath))
        return std::nullopt;
    return Refuse(front, {BoxKind::Information, texts::kCloseFirefox, BoxButton::No});
}

std::optional<Outcome> ArchiverMissing(FrontEnd& front, const std::u16string& appPath) {
    if (archiver::CheckInstallation(appPath))
        return std::nullopt;
    return Refuse(front, {BoxKind::Error, texts::kReinstall, BoxButton::OK});
}

std::optional<Outcome> TakeOperationLock(FrontEnd& front, const std::u16string& cannot,
                                         std::optional<platform::OperationLock>& alone) {
    std::u16string reason;
    try {
        // An empty result means another copy holds the lock; a state folder that cannot be used
        // arrives as an exception, so each gets its own reason.
        if (std::optional<platform::OperationLock> taken = platform::OperationLock::TryTake()) {
            // Moved out to the caller, so that the lock is still held after this function returns.
            alone.emplace(std::move(*taken));
            return std::nullopt;
        }
        reason = texts::kAnotherCopyBusy;
    } catch (const platform::FileOpError& error) {
        reason = texts::StateFolderUnusable(platform::DecodeUtf8(error.what()));
    }
    return Refuse(front, {BoxKind::Error, texts::WithReason(cannot, reason), BoxButton::OK});
}

} // namespace flows

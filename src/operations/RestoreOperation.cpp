/*
 * Runs a restore from the button click to its final message, and reports at start on one that was
 * interrupted. RestoreButtonClick makes the checks that need no archive, then locks the page and
 * hands over to RestoreIntoProfiles. That lists the backup, extracts it to staging, checks the
 * result and swaps it in, with a RestoreTransaction owning everything on disk. A step that fails
 * ends the run by an early return, and the transaction's destructor then clears up what was
 * staged.
 */
#include "operations/RestoreOperation.h"

#include "archiver/ArchiverRun.h"
#include "archiver/ArgumentStrings.h"
#include "archiver/InstallationCheck.h"
#include "guard/BrowserCheck.h"
#include "operations/FileNames.h"
#include "operations/PasswordBoxes.h"
#include "operations/PasswordRules.h"
#include "operations/ProfilesFolderChoice.h"
#include "operations/RestoreTransaction.h"
#include "operations/ScopeExit.h"
#include "operations/Trim.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"

namespace operations {

namespace {

// Sorts file system errors into the causes the archiver's messages know; archiver::CauseOf does
// the same from an exit code and output. Comparing with std::errc matches by meaning, so a native
// system code is recognised too. A read-only file system, for example, gives NoPermission, and an
// I/O error gives Unknown.
archiver::FailureCause CauseOf(const platform::FileOpError& error) {
    const std::error_code& code = error.Code();
    if (code == std::errc::no_space_on_device || code == std::errc::file_too_large)
        return archiver::FailureCause::NoSpace;
    if (code == std::errc::permission_denied || code == std::errc::operation_not_permitted ||
        code == std::errc::read_only_file_system)
        return archiver::FailureCause::NoPermission;
    return archiver::FailureCause::Unknown;
}

// Tells the user why the restore ends, with the progress text "Error.".
void Fail(ui::Form& form, const std::u16string& text) {
    archiver::SetProgressText(form, u"Error.");
    form.ShowMessage(ui::BoxKind::Error, text, ui::BoxButton::OK);
}

// The restore proper, while the page is locked: one listing of the backup,
// one extract run into a staging folder beside the profiles folder (which
// is the backup's test), a check of what was staged, and the swap, which
// changes the profiles folder completely or not at all.
void RestoreIntoProfiles(ui::Form& form, const std::u16string& appPath,
                         const std::u16string& profilesPath, const std::u16string& backupFile,
                         const std::u16string& passwordSwitch) {
    archiver::SetProgressText(form, u"Testing integrity of archive...");
    const archiver::QuietRun listed =
        archiver::RunQuietly(form, appPath, archiver::ListingArguments(backupFile, passwordSwitch));
    // A stop sets the progress text but shows no box, unlike the failures reported through Fail.
    if (listed.outcome.stopped) {
        archiver::SetProgressText(form, u"Error.");
        return;
    }
    if (!listed.outcome.started) {
        Fail(form, u"Failed to test archive.");
        return;
    }
    // The listing is kept for later: its sizes feed the space check and its entry names and links
    // feed CheckStagedTree.
    const std::optional<archiver::ArchiveListing> listing =
        archiver::ParseListing(listed.outcome.exitCode, listed.output);
    if (!listing) {
        Fail(form, archiver::CannotRestoreText(
                       archiver::CauseOf(listed.outcome.exitCode, listed.output)));
        return;
    }
    // Checked before anything is created on disk. The need is the unpacked size plus 8192 bytes
    // for each entry and 1 MiB for the journal, so 1000 entries add 9,240,576 bytes.
    // FreeSpaceForRestore measures at the nearest existing folder, as the profiles folder may not
    // exist yet.
    if (FreeSpaceForRestore(profilesPath) < SpaceNeededFor(*listing)) {
        Fail(form, archiver::CannotRestoreText(archiver::FailureCause::NoSpace));
        return;
    }

    // An optional declared outside the try block lets the constructor's errors be caught here
    // while the object lives to the end of the function. Its destructor undoes an unfinished
    // restore on each return below.
    std::optional<RestoreTransaction> transaction;
    try {
        transaction.emplace(profilesPath);
    } catch (const platform::FileOpError& error) {
        Fail(form, archiver::CannotRestoreText(CauseOf(error)));
        return;
    }
    if (!archiver::RunArchiver(
            form, appPath,
            archiver::ExtractArguments(transaction->StagingFolder(), backupFile, passwordSwitch),
            true))
        return;
    // This call is required before Swap, which throws std::logic_error unless the check has
    // passed. Nothing in the profiles folder has changed yet, so a refusal costs only the staged
    // files.
    if (const auto refusal = transaction->CheckStagedTree(*listing)) {
        Fail(form, u"Can not restore this backup file.\n" + *refusal);
        return;
    }

    archiver::SetProgressText(form, u"Restoreing Firefox profile...");
    // A Firefox started during a long restore must not have its profile
    // written over.
    if (guard::IsBrowserRunning(form, profilesPath)) {
        archiver::SetProgressText(form, u"Error.");
        return;
    }
    try {
        // When Swap throws it has already tried to take its steps back, so only the message
        // remains to be given. Whatever could not be undone stays with its journal for the
        // recovery at the next start.
        transaction->Swap();
    } catch (const platform::FileOpError& error) {
        Fail(form, archiver::CannotRestoreText(CauseOf(error)));
        return;
    }
    archiver::SetProgressText(form, u"Done.");
    form.ShowMessage(ui::BoxKind::Information,
                     u"Restore the Firefox backup completed successfully.", ui::BoxButton::OK);
}

// The click handler is called last, after the check box has been disabled, so that it sees the new
// state.
void LockRestorePage(ui::Form& form) {
    form.SetEnabled("PageControl", false);
    form.SetEnabled("RestoreFileButton", false);
    form.SetEnabled("RestoreFileEdit", false);
    form.SetEnabled("RestorePasswordCheckBox", false);
    RestorePasswordCheckBoxClick(form);
}

void UnlockRestorePage(ui::Form& form) {
    form.SetEnabled("PageControl", true);
    form.SetEnabled("RestoreFileButton", true);
    form.SetEnabled("RestorePasswordCheckBox", true);
    // Called once the check box is enabled again, for the same reason as in LockRestorePage.
    RestorePasswordCheckBoxClick(form);
    form.SetEnabled("RestoreFileEdit", true);
}

} // namespace

// The order of checks matters: the file name is trimmed before it is tested, and the password
// switch is built while the page is still unlocked. Each refusal returns before the lock, so
// nothing has to be unlocked for it. Agreeing to create a missing profiles folder creates nothing
// here; that is left to the swap.
void RestoreButtonClick(ui::Form& form, const std::u16string& appPath,
                        const std::u16string& profilesPath) {
    using ui::BoxButton;
    using ui::BoxKind;
    std::u16string passwordSwitch;
    if (guard::IsBrowserRunning(form, profilesPath))
        return;

    TrimInPlace(form, "RestoreFileEdit");
    // Reads the edit box anew at each call, so the checks see the trimmed text.
    const auto fileName = [&form] { return form.Text("RestoreFileEdit"); };
    // A new computer, or a Firefox that never ran, has no profiles folder
    // yet, and bringing the profiles there is what a restore is often for.
    if (!platform::FolderExists(profilesPath) &&
        form.ShowMessage(BoxKind::Confirmation,
                         u"Error, can not find the Firefox profile folder.\nCreate \"" +
                             profilesPath + u"\" and restore the backup into it?",
                         BoxButton::Yes | BoxButton::No) != BoxButton::Yes)
        return;
    if (HasDoubleQuote(profilesPath)) {
        form.ShowMessage(BoxKind::Error, kProfilesFolderQuoteMessage, BoxButton::No);
        return;
    }
    if (fileName().empty()) {
        form.ShowMessage(BoxKind::Information, u"Please select one backup file to restore.",
                         BoxButton::No);
        return;
    }
    if (HasDoubleQuote(fileName())) {
        form.ShowMessage(BoxKind::Error, u"Do not use quotes in the file name.", BoxButton::No);
        return;
    }
    if (!platform::FileExists(fileName())) {
        form.ShowMessage(BoxKind::Information, u"The file \"" + fileName() + u"\" not exists.",
                         BoxButton::No);
        return;
    }
    // A fifo or a device would keep the archiver waiting for ever.
    if (platform::NonRegularFileExists(fileName())) {
        form.ShowMessage(BoxKind::Error,
                         u"The file \"" + fileName() +
                             u"\" is not a regular file, so it is not a backup.",
                         BoxButton::No);
        return;
    }

    // Must come before LockRestorePage: that disables the check box, and a disabled box counts as
    // having no password.
    const std::optional<std::u16string> accepted = BuildRestorePasswordSwitch(form);
    if (!accepted)
        return;
    passwordSwitch = *accepted;

    if (!ConfirmProfilesFolder(form, profilesPath, true))
        return;

    if (!archiver::CheckInstallation(form, appPath))
        return;

    LockRestorePage(form);
    // Unlocks the page on whichever return RestoreIntoProfiles takes, so its early exits need no
    // unlocking of their own.
    const ScopeExit unlock([&form] { UnlockRestorePage(form); });
    RestoreIntoProfiles(form, appPath, profilesPath, ArchiverFileName(fileName()), passwordSwitch);
}

std::optional<std::u16string> BuildRestorePasswordSwitch(ui::Form& form) {
    // An empty string means go on without a password, while nullopt means the password was refused
    // and the restore must end. A ticked box that is disabled counts as unticked.
    if (!form.Checked("RestorePasswordCheckBox") || !form.OwnEnabled("RestorePasswordCheckBox"))
        return std::u16string();
    TrimInPlace(form, "RestorePasswordEdit");
    const PasswordVerdict verdict = CheckRestorePassword(form.Text("RestorePasswordEdit"));
    if (!verdict.Accepted()) {
        form.ShowMessage(ui::BoxKind::Error, verdict.refusal, ui::BoxButton::No);
        return std::nullopt;
    }
    return verdict.passwordSwitch;
}

// File system errors are not caught here: a broken journal, or a work folder that cannot be
// removed, reaches the caller as platform::FileOpError.
void FinishInterruptedRestore(ui::Form& form, const std::u16string& profilesPath) {
    switch (RecoverUnfinishedRestore(profilesPath)) {
    case RecoveryOutcome::Finished:
        form.ShowMessage(ui::BoxKind::Information,
                         u"A restore of the Firefox profiles was interrupted. It has now been "
                         u"completed: the profiles are those of the backup.",
                         ui::BoxButton::OK);
        break;
    case RecoveryOutcome::RolledBack:
        form.ShowMessage(ui::BoxKind::Information,
                         u"A restore of the Firefox profiles was interrupted. It has been taken "
                         u"back: the profiles are as they were before it.",
                         ui::BoxButton::OK);
        break;
    // Covers more than a clean start: a work folder locked by a running restore, or one left
    // without journal and staging, also gives None, and the user is told nothing.
    case RecoveryOutcome::None:
        break;
    }
}

} // namespace operations

#include "operations/BackupOperation.h"

#include "archiver/ArchiverLaunch.h"
#include "archiver/ArchiverRun.h"
#include "archiver/ArgumentStrings.h"
#include "archiver/FileSize.h"
#include "archiver/InstallationCheck.h"
#include "guard/BrowserCheck.h"
#include "operations/ExclusionSwitches.h"
#include "operations/FileNames.h"
#include "operations/HistoryFreePlaces.h"
#include "operations/PasswordBoxes.h"
#include "operations/PasswordRules.h"
#include "operations/ProfilesFolderChoice.h"
#include "operations/ScopeExit.h"
#include "operations/Trim.h"
#include "platform/FileError.h"
#include "platform/Paths.h"
#include "platform/PendingFile.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <filesystem>

namespace operations {

namespace {

void LockBackupPage(ui::Form& form) {
    form.SetEnabled("PageControl", false);
    form.SetEnabled("BackupFileButton", false);
    form.SetEnabled("BackupFileEdit", false);
    for (const ui::BackupItem& item : form.BackupItems())
        form.SetEnabled(item.name, false);
    form.SetEnabled("BackupPasswordCheckBox", false);
    BackupPasswordCheckBoxClick(form);
}

void UnlockBackupPage(ui::Form& form) {
    for (const ui::BackupItem& item : form.BackupItems())
        form.SetEnabled(item.name, true);
    form.SetEnabled("BackupPasswordCheckBox", true);
    BackupPasswordCheckBoxClick(form);
    form.SetEnabled("PageControl", true);
    form.SetEnabled("BackupFileButton", true);
    form.SetEnabled("BackupFileEdit", true);
}

// The profiles' places databases without their history, into `folder`: how
// many there are, or nothing after telling the user why they cannot be made.
std::optional<std::size_t> WriteHistoryFree(ui::Form& form, const std::u16string& profilesPath,
                                            const std::u16string& folder) {
    archiver::SetProgressText(form, u"Copying the bookmarks without the history...");
    form.SetBusyCursor(true);
    const ScopeExit idle([&form] { form.SetBusyCursor(false); });
    try {
        return WriteHistoryFreeCopies(profilesPath, folder);
    } catch (const HistoryFreeError& error) {
        archiver::SetProgressText(form, u"Error.");
        form.ShowMessage(ui::BoxKind::Error,
                         u"Can not create backup file.\nThe bookmarks cannot be copied without the "
                         u"history: " +
                             platform::DecodeUtf8(error.what()),
                         ui::BoxButton::OK);
        return std::nullopt;
    }
}

// Adds the history-free copies to the new archive under the profiles' own
// paths, with the same password and encrypted names, and then removes them.
bool AddHistoryFree(ui::Form& form, const std::u16string& appPath, const std::u16string& archive,
                    const std::u16string& folder, std::size_t copies,
                    const std::u16string& passwordSwitch) {
    const ScopeExit removed([&folder] {
        std::error_code ignored;
        std::filesystem::remove_all(platform::ToPath(folder), ignored);
    });
    if (copies == 0)
        return true;
    const archiver::ArchiverLaunch launch = archiver::PlanLaunch(
        archiver::BackupArguments(ArchiverFileName(archive), folder, {}, passwordSwitch));
    ui::ChildProcess child{appPath + archiver::kArchiverName, launch.arguments, {}};
    if (launch.password) {
        // Asked twice: to open the archive, whose names are encrypted, and
        // for what is added.
        const std::string line = platform::EncodeUtf8(*launch.password) + '\n';
        child.input = line + line;
    }
    const ui::ChildOutcome outcome = form.RunChild(child, [](std::string_view) {});
    std::fill(child.input.begin(), child.input.end(), '\0');
    return outcome.started && outcome.exitedNormally && outcome.exitCode == 0;
}

} // namespace

void BackupButtonClick(ui::Form& form, const std::u16string& appPath,
                       const std::u16string& profilesPath) {
    using ui::BoxButton;
    using ui::BoxKind;
    if (guard::IsBrowserRunning(form, profilesPath))
        return;
    const std::u16string exclusionSwitches = BuildExclusionSwitches(form);

    TrimInPlace(form, "BackupFileEdit");
    const auto fileName = [&form] { return form.Text("BackupFileEdit"); };
    if (!platform::FolderExists(profilesPath)) {
        form.ShowMessage(BoxKind::Information, u"Error, cannot find the Firefox profile folder.",
                         BoxButton::No);
        return;
    }
    if (HasDoubleQuote(profilesPath)) {
        form.ShowMessage(BoxKind::Error, kProfilesFolderQuoteMessage, BoxButton::No);
        return;
    }
    if (fileName().empty()) {
        form.ShowMessage(BoxKind::Information, u"Please select one backup file.", BoxButton::No);
        return;
    }
    if (HasDoubleQuote(fileName())) {
        form.ShowMessage(BoxKind::Error, u"Do not use quotes in the file name.", BoxButton::No);
        return;
    }
    // The new file takes the name's place whole; a folder, a fifo or a
    // device there is not a backup file to replace.
    if (platform::NonRegularFileExists(fileName())) {
        form.ShowMessage(BoxKind::Error,
                         u"The name \"" + fileName() +
                             u"\" is a folder or a special file. Please choose a file name.",
                         BoxButton::No);
        return;
    }

    const std::optional<std::u16string> passwordSwitch = BuildBackupPasswordSwitch(form);
    if (!passwordSwitch)
        return;

    if (platform::FileExists(fileName()) &&
        form.ShowMessage(BoxKind::Confirmation,
                         u"The output file \"" + fileName() +
                             u"\" exists, do you want to overwrite it?",
                         BoxButton::Yes | BoxButton::No) != BoxButton::Yes)
        return;

    if (!ConfirmProfilesFolder(form, profilesPath, false))
        return;

    if (!archiver::CheckInstallation(form, appPath))
        return;

    // The archiver writes a new file beside the old one, which it replaces
    // in one step only after a run that passed every check: until then the
    // old backup stays as it was, and a failed, refused or killed run
    // leaves no new file behind.
    std::optional<platform::PendingFile> pending;
    try {
        pending.emplace(fileName());
    } catch (const platform::FileError&) {
        form.ShowMessage(BoxKind::Error, u"Can not create backup file.", BoxButton::OK);
        return;
    }

    LockBackupPage(form);
    const ScopeExit unlock([&form] { UnlockBackupPage(form); });
    const std::u16string& written = pending->Name();
    // Beside the new file, so that it goes with it whatever happens.
    const std::u16string historyFree = platform::FolderPartOf(written) + u"places";
    std::optional<std::size_t> historyFreeCopies;
    if (WantsHistoryFreePlaces(form.BackupItems())) {
        historyFreeCopies = WriteHistoryFree(form, profilesPath, historyFree);
        if (!historyFreeCopies)
            return;
    }
    archiver::RunArchiver(
        form, appPath,
        archiver::BackupArguments(ArchiverFileName(written), profilesPath, exclusionSwitches,
                                  *passwordSwitch),
        false,
        // In this order; the size may throw an error of the file layer,
        // which passes out after the run's clean-up.
        [&] {
            return platform::FileExists(written) && archiver::FileSizeOf(written) > 0 &&
                   (!historyFreeCopies || AddHistoryFree(form, appPath, written, historyFree,
                                                         *historyFreeCopies, *passwordSwitch)) &&
                   pending->Commit();
        });
}

std::u16string BuildExclusionSwitches(const ui::Form& form) {
    return ExclusionSwitches(form.BackupItems());
}

std::optional<std::u16string> BuildBackupPasswordSwitch(ui::Form& form) {
    if (!form.Checked("BackupPasswordCheckBox") || !form.OwnEnabled("BackupPasswordCheckBox"))
        return std::u16string();
    TrimInPlace(form, "BackupPasswordEdit1");
    TrimInPlace(form, "BackupPasswordEdit2");
    const PasswordVerdict verdict =
        CheckBackupPassword(form.Text("BackupPasswordEdit1"), form.Text("BackupPasswordEdit2"));
    if (!verdict.Accepted()) {
        form.ShowMessage(ui::BoxKind::Error, verdict.refusal, ui::BoxButton::No);
        return std::nullopt;
    }
    return verdict.passwordSwitch;
}

} // namespace operations

#include "flows/Confirmations.h"
#include "flows/BackupOperation.h"

#include "archiver/ArchiverRun.h"
#include "archiver/FileSize.h"
#include "flows/BackupPlace.h"
#include "flows/Checks.h"
#include "flows/FailureReasons.h"
#include "flows/FileNames.h"
#include "firefox/places/HistoryFreePlaces.h"
#include "flows/PasswordBoxes.h"
#include "firefox/ProfileListFiles.h"
#include "firefox/places/ProfileSnapshot.h"
#include "firefox/ProfilesFolderChoice.h"
#include "flows/Progress.h"
#include "restore/RestoreTransaction.h"
#include "platform/ScopeExit.h"
#include "flows/Texts.h"
#include "flows/Trim.h"
#include "platform/FileOps.h"
#include "platform/FreedMemory.h"
#include "platform/OperationLock.h"
#include "platform/Paths.h"
#include "platform/PendingFile.h"
#include "platform/Utf8.h"

#include <filesystem>
#include <optional>

namespace flows {

namespace {

void LockBackupPage(Form& form) {
    form.SetEnabled("PageControl", false);
    form.SetEnabled("BackupFileButton", false);
    form.SetEnabled("BackupFileEdit", false);
    for (const ItemCheckBox& item : form.BackupItems())
        form.SetEnabled(item.control, false);
    form.SetEnabled("BackupPasswordCheckBox", false);
    BackupPasswordCheckBoxClick(form);
}

void UnlockBackupPage(Form& form) {
    for (const ItemCheckBox& item : form.BackupItems())
        form.SetEnabled(item.control, true);
    form.SetEnabled("BackupPasswordCheckBox", true);
    BackupPasswordCheckBoxClick(form);
    form.SetEnabled("PageControl", true);
    form.SetEnabled("BackupFileButton", true);
    form.SetEnabled("BackupFileEdit", true);
}

void TellCannotCreate(Form& form, const std::u16string& reason) {
    TellFailed(form, texts::WithReason(texts::kCannotCreate, reason));
}

// Why 7-Zip failed. A Firefox that started while 7-Zip read the closed
// profiles changed them under it: that is named, not only the exit code.
std::u16string WhyArchiverFailed(const archiver::ArchiverOutcome& run,
                                 const std::u16string& profilesPath, bool snapshot) {
    const std::u16string reason = ReasonOf(run);
    if (snapshot || run.cause != archiver::FailureCause::Unknown || !IsFirefoxRunning(profilesPath))
        return reason;
    return texts::FirefoxStartedDuringBackup(reason);
}

// The end of a run that did not succeed. False when the run failed or was
// stopped, after telling the user. `snapshot`: 7-Zip read a copy of the
// profiles, taken because Firefox ran from the start.
bool RanWell(Form& form, const archiver::ArchiverOutcome& run, const std::u16string& profilesPath,
             bool snapshot) {
    if (run.Succeeded())
        return true;
    if (run.stopped)
        TellStopped(form);
    else if (!run.started)
        TellFailed(form, texts::kFailedToBackup);
    else
        TellCannotCreate(form, WhyArchiverFailed(run, profilesPath, snapshot));
    return false;
}

void TellLeftOut(Form& form, const std::filesystem::path& profiles,
                 const std::vector<std::filesystem::path>& leftOut) {
    if (leftOut.empty())
        return;
    std::u16string names;
    for (const std::filesystem::path& entry : leftOut)
        names += (names.empty() ? u"" : u"\n") + platform::FromPath(profiles / entry);
    form.ShowMessage(BoxKind::Information, texts::LeftOutWhileFirefoxRuns(names), BoxButton::OK);
}

} // namespace

void BackupButtonClick(Form& form, platform::Runner& runner, const std::u16string& appPath,
                       const std::u16string& profilesPath) {
    RunBackup(form, runner, appPath, profilesPath, WhileFirefoxRuns::Refuse);
}

void RunBackup(Form& form, platform::Runner& runner, const std::u16string& appPath,
               const std::u16string& profilesPath, WhileFirefoxRuns whileFirefoxRuns) {
    bool snapshot = false;
    if (whileFirefoxRuns == WhileFirefoxRuns::BackUpSnapshot)
        snapshot = IsFirefoxRunning(profilesPath);
    else if (BrowserRunning(form, profilesPath))
        return;
    const ExclusionSwitches exclusions = BuildExclusionSwitches(form);

    TrimInPlace(form, "BackupFileEdit");
    const auto fileName = [&form] { return form.Text("BackupFileEdit"); };
    if (!platform::FolderExists(profilesPath)) {
        form.ShowMessage(BoxKind::Information, texts::kBackupNoProfilesFolder, BoxButton::No);
        return;
    }
    if (HasDoubleQuote(profilesPath)) {
        form.ShowMessage(BoxKind::Error, texts::kProfilesFolderQuote, BoxButton::No);
        return;
    }
    if (fileName().empty()) {
        form.ShowMessage(BoxKind::Information, texts::kBackupNoFileName, BoxButton::No);
        return;
    }
    if (HasDoubleQuote(fileName())) {
        form.ShowMessage(BoxKind::Error, texts::kFileNameQuote, BoxButton::No);
        return;
    }
    // A link is written through: its final target is where the file goes.
    const std::u16string writtenAt = platform::FinalTargetOf(fileName());
    // Each later backup would hold it, and the earlier ones it holds.
    if (LiesInside(writtenAt, profilesPath)) {
        form.ShowMessage(
            BoxKind::Error,
            texts::WithReason(texts::kCannotCreate, texts::InsideProfilesFolder(profilesPath)),
            BoxButton::OK);
        return;
    }
    if (const std::optional<std::u16string> refusal = BackupPlaceRefusal(writtenAt)) {
        form.ShowMessage(BoxKind::Error, texts::WithReason(texts::kCannotCreate, *refusal),
                         BoxButton::OK);
        return;
    }
    // The new file takes the name's place whole; a folder, a fifo or a
    // device there is not a backup file to replace.
    if (platform::NonRegularFileExists(fileName())) {
        form.ShowMessage(BoxKind::Error, texts::NotAFileName(fileName()), BoxButton::No);
        return;
    }

    const std::optional<PasswordSwitch> password = BuildBackupPasswordSwitch(form);
    if (!password)
        return;

    // Only a file the user agreed to lose is replaced: one that appears
    // meanwhile (another run's, another user's) stays, and this run fails.
    const bool replacing = platform::FileExists(fileName());
    if (replacing && form.ShowMessage(BoxKind::Confirmation, texts::OverwriteQuestion(fileName()),
                                      BoxButton::Yes | BoxButton::No) != BoxButton::Yes)
        return;

    if (!ConfirmProfilesFolder(form, profilesPath, false))
        return;
    if (!ConfirmProfilesElsewhere(form, profilesPath))
        return;
    if (!ArchiverInstalled(form, appPath))
        return;
    // Another copy's backup or restore could change the profiles under this one.
    const std::optional<platform::OperationLock> alone =
        TakeOperationLock(form, texts::kCannotCreate);
    if (!alone)
        return;
    // A half-swapped profiles folder is no backup.
    if (restore::RestoreUnfinishedIn(profilesPath)) {
        form.ShowMessage(BoxKind::Error,
                         texts::WithReason(texts::kCannotCreate,
                                           texts::RestoreUnfinished(restore::WorkFolderOf(profilesPath))),
                         BoxButton::OK);
        return;
    }

    // 7-Zip writes a new file beside the old one, which it replaces in one
    // step only after a run that passed every check: until then the old
    // backup stays as it was, and a failed, refused or killed run leaves no
    // new file behind.
    std::optional<platform::PendingFile> pending;
    try {
        pending.emplace(fileName());
    } catch (const platform::FileOpError& error) {
        form.ShowMessage(BoxKind::Error,
                         texts::WithReason(texts::kCannotCreate,
                                           BackupReasonOf(error.Code(), BackupFolderOf(writtenAt),
                                                          platform::DecodeUtf8(error.what()))),
                         BoxButton::OK);
        return;
    }
    const std::u16string& written = pending->Name();

    LockBackupPage(form);
    const platform::ScopeExit unlock([&form] { UnlockBackupPage(form); });
    const platform::ScopeExit givenBack([] { platform::GiveBackFreedMemory(); });

    // Where Firefox keeps its list of profiles outside the profiles folder,
    // a copy of it goes into the backup beside the new file.
    const std::u16string listCopy = platform::FolderPartOf(written) + u"list";
    const auto removeListCopy = [&listCopy] {
        std::error_code ignored;
        platform::RemoveTree(platform::ToPath(listCopy), ignored);
    };
    const platform::ScopeExit listCopyRemoved(removeListCopy);
    std::vector<std::u16string> sources;
    try {
        sources = firefox::BackupSources(profilesPath, listCopy);
    } catch (const platform::FileOpError& error) {
        TellCannotCreate(form, error.Code() == std::errc::no_space_on_device
                                   ? std::u16string(texts::kNoSpace)
                                   : platform::DecodeUtf8(error.what()));
        return;
    }

    // With Firefox running, everything after reads a copy of the profiles
    // taken meanwhile, made beside the new file, under the same names.
    const std::u16string snapshotFolder = platform::FolderPartOf(written) + u"profiles";
    const auto removeSnapshot = [&snapshotFolder] {
        std::error_code ignored;
        platform::RemoveTree(platform::ToPath(snapshotFolder), ignored);
    };
    const platform::ScopeExit snapshotRemoved(removeSnapshot);
    const std::u16string& backedUp = snapshot ? snapshotFolder : profilesPath;
    if (snapshot) {
        SetProgressText(form, texts::kCopyingWhileFirefoxRuns);
        BusyScope busy(form);
        firefox::SnapshotCounts counts;
        try {
            runner.RunWork(
                [&](platform::Work& work) {
                    counts = firefox::TakeProfilesSnapshot(platform::ToPath(profilesPath),
                                                  platform::ToPath(snapshotFolder), work);
                },
                [&busy](int percent) { busy.ShowPercent(percent); });
        } catch (const platform::FileOpError& error) {
            TellCannotCreate(form, error.Code() == std::errc::no_space_on_device
                                       ? std::u16string(texts::kNoSpace)
                                       : platform::DecodeUtf8(error.what()));
            return;
        } catch (const platform::WorkStopped&) {
            TellStopped(form);
            return;
        }
        TellLeftOut(form, platform::ToPath(profilesPath), counts.leftOut);
        for (std::u16string& source : sources)
            if (source.starts_with(profilesPath + platform::kSeparator))
                source.replace(0, profilesPath.size(), snapshotFolder);
    }

    // Bookmarks, history and downloads share Firefox's databases of pages:
    // unless the items keep all three, each profile's databases go in as
    // copies without what was left out, made beside the new file.
    const firefox::HistoryFreePlan historyFreePlan =
        firefox::PlanHistoryFree(LeftOut(form.BackupItems()));
    const std::u16string historyFree = platform::FolderPartOf(written) + u"places";
    std::size_t historyFreeCopies = 0;
    if (historyFreePlan.AnyCopies()) {
        // What is copied: the bookmarks without the history, the places
        // without whatever else was left out, or the sessions alone.
        const bool bookmarksOnly = historyFreePlan.copies && historyFreePlan.kept.bookmarks &&
                                   !historyFreePlan.kept.history;
        const auto notCopied = [&](const std::u16string& reason) {
            if (!historyFreePlan.copies)
                return texts::SessionsNotCopied(reason);
            return bookmarksOnly ? texts::BookmarksNotCopied(reason)
                                 : texts::PlacesNotCopied(reason);
        };
        SetProgressText(form, !historyFreePlan.copies ? texts::kCopyingSessions
                              : bookmarksOnly         ? texts::kCopyingBookmarks
                                                      : texts::kCopyingPlaces);
        BusyScope busy(form);
        try {
            runner.RunWork(
                [&](platform::Work& work) {
                    historyFreeCopies =
                        firefox::WriteHistoryFreeCopies(backedUp, historyFree, historyFreePlan, work);
                },
                [&busy](int percent) { busy.ShowPercent(percent); });
        } catch (const firefox::HistoryFreeError& error) {
            TellCannotCreate(form, notCopied(platform::DecodeUtf8(error.what())));
            return;
        } catch (const platform::WorkStopped&) {
            TellStopped(form);
            return;
        }
    }
    ExclusionSwitches leftOut = exclusions;
    leftOut.insert(leftOut.end(), historyFreePlan.exclusions.begin(),
                   historyFreePlan.exclusions.end());
    const auto removeHistoryFree = [&historyFree] {
        std::error_code ignored;
        platform::RemoveTree(platform::ToPath(historyFree), ignored);
    };
    const platform::ScopeExit historyFreeRemoved(removeHistoryFree);

    SetProgressText(form, texts::kBackingUp);
    BusyScope busy(form);
    const auto showPercent = [&busy](int percent) { busy.ShowPercent(percent); };
    busy.ShowPercent(0);
    auto backup =
        archiver::ArchiverCommand::Add(ArchiverFileName(written), sources, leftOut, *password);
    backup.placedExclusions = OwnFoldersIn(profilesPath);
    if (!RanWell(form, archiver::RunArchiver(runner, appPath, backup, showPercent), profilesPath,
                 snapshot))
        return;
    // In this order; the size may throw an error of the file layer, which
    // passes out after the unlock.
    if (!platform::FileExists(written) || archiver::FileSizeOf(written) == 0) {
        TellCannotCreate(form, {});
        return;
    }
    if (historyFreeCopies > 0) {
        // Under the profiles' own paths, with the same password and
        // encrypted names.
        auto addCopies = archiver::ArchiverCommand::Add(
            ArchiverFileName(written), {historyFree + platform::kSeparator + u"*"}, {}, *password);
        addCopies.addsToExisting = true;
        if (!RanWell(form, archiver::RunArchiver(runner, appPath, addCopies), profilesPath,
                     snapshot))
            return;
    }
    removeHistoryFree(); // before the new file leaves its folder, which then goes
    removeSnapshot();
    removeListCopy();
    busy.HideBar();
    if (const std::error_code error =
            pending->Commit(replacing ? platform::PendingFile::Existing::Replace
                                      : platform::PendingFile::Existing::Keep)) {
        TellCannotCreate(form, BackupReasonOf(error, BackupFolderOf(writtenAt),
                                              platform::DecodeUtf8(error.message())));
        return;
    }
    TellDone(form, texts::kBackupDone);
}

ExclusionSwitches BuildExclusionSwitches(const Form& form) {
    return ExclusionPatterns(LeftOut(form.BackupItems()));
}

std::optional<PasswordSwitch> BuildBackupPasswordSwitch(Form& form) {
    if (!form.Checked("BackupPasswordCheckBox") || !form.OwnEnabled("BackupPasswordCheckBox"))
        return PasswordSwitch();
    TrimInPlace(form, "BackupPasswordEdit1");
    TrimInPlace(form, "BackupPasswordEdit2");
    const PasswordVerdict verdict =
        CheckBackupPassword(form.Text("BackupPasswordEdit1"), form.Text("BackupPasswordEdit2"));
    if (!verdict.Accepted()) {
        form.ShowMessage(BoxKind::Error, verdict.refusal, BoxButton::No);
        return std::nullopt;
    }
    return PasswordSwitch(verdict.password);
}

} // namespace flows

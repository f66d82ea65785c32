#include "flows/Confirmations.h"
#include "flows/RestoreOperation.h"

#include "archiver/ArchiverRun.h"
#include "flows/Checks.h"
#include "flows/FailureReasons.h"
#include "flows/FileNames.h"
#include "firefox/FirefoxVersions.h"
#include "firefox/HistoryLoss.h"
#include "flows/PasswordBoxes.h"
#include "firefox/ProfileListFiles.h"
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
#include "platform/Utf8.h"

namespace flows {

namespace {

void LockRestorePage(Form& form) {
    form.SetEnabled("PageControl", false);
    form.SetEnabled("RestoreFileButton", false);
    form.SetEnabled("RestoreFileEdit", false);
    form.SetEnabled("RestorePasswordCheckBox", false);
    RestorePasswordCheckBoxClick(form);
}

void UnlockRestorePage(Form& form) {
    form.SetEnabled("PageControl", true);
    form.SetEnabled("RestoreFileButton", true);
    form.SetEnabled("RestorePasswordCheckBox", true);
    RestorePasswordCheckBoxClick(form);
    form.SetEnabled("RestoreFileEdit", true);
}

// What stays in the work folder, as RestoreWorkContents gives each part.
std::u16string WorkContentsText(const std::u16string& profilesPath) {
    std::u16string contents;
    for (const restore::WorkFolderEntry& entry : restore::WorkFolderContents(profilesPath))
        contents += (contents.empty() ? u"" : u", ") +
                    texts::RestoreWorkContents(entry.name, entry.entriesBelow);
    return contents;
}

// A line for the end of an ended restore's box when its work folder could
// not be removed; empty otherwise.
std::u16string WorkLeftLine(bool workLeft, const std::u16string& profilesPath) {
    if (!workLeft)
        return {};
    try {
        return u"\n" +
               texts::RestoreWorkLeft(restore::WorkFolderOf(profilesPath), WorkContentsText(profilesPath));
    } catch (const platform::FileOpError&) {
        return {};
    }
}

bool WorkLeft(const std::optional<restore::RestoreTransaction>& transaction) {
    return transaction && transaction->WorkLeft();
}

void TellCannotRestore(Form& form, const std::u16string& reason) {
    TellFailed(form, texts::WithReason(texts::kCannotRestore, reason));
}

void TellCannotRestore(Form& form, const platform::FileOpError& error) {
    TellCannotRestore(form, RestoreReasonOf(error));
}

// The end of a run that did not succeed, told. False when it failed.
// `notStarted` is the text for a 7-Zip that could not be started.
bool RanWell(Form& form, const archiver::ArchiverOutcome& run,
             std::u16string_view notStarted = texts::kFailedToTest) {
    if (run.Succeeded())
        return true;
    if (run.stopped)
        TellStopped(form);
    else if (!run.started)
        TellFailed(form, std::u16string(notStarted));
    else
        TellCannotRestore(form, ReasonOf(run));
    return false;
}

// Takes back whatever the transaction did and removes its work folder,
// as file work: a staging folder of many files takes a while to remove.
void EndTransaction(platform::Runner& runner,
                    std::optional<restore::RestoreTransaction>& transaction) noexcept {
    if (!transaction)
        return;
    try {
        runner.RunWork([&transaction](platform::Work&) { transaction.reset(); }, {});
    } catch (...) {
    }
    transaction.reset();
}

// The restore proper, while the page is locked: one listing of the backup,
// one extract run into a staging folder beside the profiles folder (which
// is the backup's test), a check of what was staged, and the swap, which
// changes the profiles folder completely or not at all. The file work runs
// on a thread of its own, so that the window answers throughout and a stop
// is heard at every phase.
void RestoreIntoProfiles(Form& form, platform::Runner& runner, const std::u16string& appPath,
                         const std::u16string& profilesPath, const std::u16string& backupFile,
                         const PasswordSwitch& password) {
    SetProgressText(form, texts::kTesting);
    BusyScope busy(form);
    const auto showPercent = [&busy](int percent) { busy.ShowPercent(percent); };
    const archiver::ArchiveListed listed =
        archiver::ListArchive(runner, appPath, backupFile, password);
    if (!RanWell(form, listed.outcome))
        return;
    if (!listed.listing) {
        TellFailed(form, CannotRestoreText(listed.outcome.cause));
        return;
    }

    std::optional<restore::RestoreTransaction> transaction;
    const platform::ScopeExit ended([&] { EndTransaction(runner, transaction); });
    try {
        if (restore::FreeSpaceForRestore(profilesPath) < restore::SpaceNeededFor(*listed.listing)) {
            TellCannotRestore(form, texts::kNoSpace);
            return;
        }
        transaction.emplace(profilesPath);
    } catch (const platform::FileOpError& error) {
        TellCannotRestore(form, error);
        return;
    }
    busy.ShowPercent(0);
    const auto extract =
        archiver::ArchiverCommand::Extract(backupFile, transaction->StagingFolder(), password);
    if (!RanWell(form, archiver::RunArchiver(runner, appPath, extract, showPercent),
                 texts::kFailedToRestore))
        return;
    busy.HideBar();

    try {
        SetProgressText(form, texts::kChecking);
        std::optional<restore::StagedTreeFault> refusal;
        std::vector<std::u16string> losingHistory; // read here: the databases can be large
        runner.RunWork(
            [&](platform::Work& work) {
                refusal = transaction->CheckStagedTree(*listed.listing, &work);
                work.ThrowIfStopped();
                if (!refusal)
                    losingHistory =
                        firefox::ProfilesLosingHistory(platform::ToPath(transaction->StagingFolder()),
                                              platform::ToPath(profilesPath));
            },
            showPercent);
        if (refusal) {
            TellCannotRestore(form, StagedTreeReasonOf(*refusal));
            return;
        }
        SetProgressText(form, texts::kTested);

        if (!ConfirmNewerProfiles(form, platform::ToPath(transaction->StagingFolder()),
                                  profilesPath)) {
            TellStopped(form);
            return;
        }
        if (!ConfirmHistoryLoss(form, losingHistory)) {
            TellStopped(form);
            return;
        }

        SetProgressText(form, texts::kRestoring);
        // A Firefox started during a long restore must not have its profile
        // written over. The guard's box says why: a refusal, not a stop.
        if (BrowserRunning(form, profilesPath)) {
            SetProgressText(form, texts::kError);
            return;
        }
        runner.RunWork(
            [&](platform::Work& work) {
                work.ThrowIfStopped();
                // The list of profiles as Firefox here is to find it, placed with the rest.
                firefox::StageMergedProfileList(
                    platform::ToPath(transaction->StagingFolder()), profilesPath,
                    [&](const std::u16string& name, const std::string& bytes) {
                        transaction->StageParentFile(name, bytes);
                    });
                transaction->Swap(&work);
            },
            showPercent);
    } catch (const restore::ForeignFolderError& error) {
        TellCannotRestore(form, texts::FolderOfAnotherUser(error.Folder(), error.Owner()) +
                                    WorkLeftLine(WorkLeft(transaction), profilesPath));
        return;
    } catch (const restore::SwapNotTakenBackError& error) {
        TellCannotRestore(form, texts::LeftHalfRestored(RestoreReasonOf(error)));
        return;
    } catch (const platform::FileOpError& error) {
        TellCannotRestore(form, RestoreReasonOf(error) +
                                    WorkLeftLine(WorkLeft(transaction), profilesPath));
        return;
    } catch (const platform::WorkStopped&) {
        TellStopped(form);
        return;
    }
    busy.HideBar();
    TellDone(form, texts::kRestoreDone + WorkLeftLine(WorkLeft(transaction), profilesPath));
}

} // namespace

void RestoreButtonClick(Form& form, platform::Runner& runner, const std::u16string& appPath,
                        const std::u16string& profilesPath) {
    if (BrowserRunning(form, profilesPath))
        return;

    TrimInPlace(form, "RestoreFileEdit");
    const auto fileName = [&form] { return form.Text("RestoreFileEdit"); };
    // A new computer, or a Firefox that never ran, has no profiles folder
    // yet, and bringing the profiles there is what a restore is often for.
    if (!platform::FolderExists(profilesPath) &&
        form.ShowMessage(BoxKind::Confirmation, texts::CreateProfilesFolderQuestion(profilesPath),
                         BoxButton::Yes | BoxButton::No) != BoxButton::Yes)
        return;
    if (HasDoubleQuote(profilesPath)) {
        form.ShowMessage(BoxKind::Error, texts::kProfilesFolderQuote, BoxButton::No);
        return;
    }
    if (fileName().empty()) {
        form.ShowMessage(BoxKind::Information, texts::kRestoreNoFileName, BoxButton::No);
        return;
    }
    if (HasDoubleQuote(fileName())) {
        form.ShowMessage(BoxKind::Error, texts::kFileNameQuote, BoxButton::No);
        return;
    }
    if (!platform::FileExists(fileName())) {
        form.ShowMessage(BoxKind::Information, texts::FileNotExists(fileName()), BoxButton::No);
        return;
    }
    // A fifo or a device would keep the archiver waiting for ever.
    if (platform::NonRegularFileExists(fileName())) {
        form.ShowMessage(BoxKind::Error, texts::NotARegularFile(fileName()), BoxButton::No);
        return;
    }

    const std::optional<PasswordSwitch> password = BuildRestorePasswordSwitch(form);
    if (!password)
        return;
    if (!ConfirmProfilesFolder(form, profilesPath, true))
        return;
    if (!ArchiverInstalled(form, appPath))
        return;
    const std::optional<platform::OperationLock> alone =
        TakeOperationLock(form, texts::kCannotRestore);
    if (!alone)
        return;

    LockRestorePage(form);
    const platform::ScopeExit unlock([&form] { UnlockRestorePage(form); });
    const platform::ScopeExit givenBack([] { platform::GiveBackFreedMemory(); });
    RestoreIntoProfiles(form, runner, appPath, profilesPath, ArchiverFileName(fileName()),
                        *password);
}

std::optional<PasswordSwitch> BuildRestorePasswordSwitch(Form& form) {
    if (!form.Checked("RestorePasswordCheckBox") || !form.OwnEnabled("RestorePasswordCheckBox"))
        return PasswordSwitch();
    TrimInPlace(form, "RestorePasswordEdit");
    const PasswordVerdict verdict = CheckRestorePassword(form.Text("RestorePasswordEdit"));
    if (!verdict.Accepted()) {
        form.ShowMessage(BoxKind::Error, verdict.refusal, BoxButton::No);
        return std::nullopt;
    }
    return PasswordSwitch(verdict.password);
}

void FinishInterruptedRestore(Form& form, const std::u16string& profilesPath) {
    const restore::Recovery recovery = restore::RecoverUnfinishedRestore(profilesPath);
    const std::u16string left = WorkLeftLine(recovery.workLeft, profilesPath);
    switch (recovery.outcome) {
    case restore::RecoveryOutcome::Finished:
        form.ShowMessage(BoxKind::Information, texts::kRestoreFinishedAtStart + left,
                         BoxButton::OK);
        break;
    case restore::RecoveryOutcome::TakenBack:
    case restore::RecoveryOutcome::None: // nothing had changed yet: as good as taken back
        if (recovery.outcome == restore::RecoveryOutcome::None && !recovery.workLeft)
            break;
        form.ShowMessage(BoxKind::Information,
                         (recovery.modeKept ? texts::WithReason(texts::kRestoreTakenBackAtStart,
                                                                platform::DecodeUtf8(
                                                                    recovery.modeKept->what()))
                                            : std::u16string(texts::kRestoreTakenBackAtStart)) +
                             left,
                         BoxButton::OK);
        break;
    case restore::RecoveryOutcome::Undecided:
        form.ShowMessage(BoxKind::Error,
                         texts::RestoreUndecidedAtStart(restore::WorkFolderOf(profilesPath),
                                                        WorkContentsText(profilesPath)),
                         BoxButton::OK);
        break;
    }
}

} // namespace flows

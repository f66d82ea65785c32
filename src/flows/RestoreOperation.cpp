#include "flows/RestoreOperation.h"

#include "archiver/ArchiverRun.h"
#include "firefox/HistoryLoss.h"
#include "firefox/ProfileListFiles.h"
#include "flows/Checks.h"
#include "flows/FailureReasons.h"
#include "flows/FileNames.h"
#include "flows/PasswordRules.h"
#include "flows/Progress.h"
#include "flows/Texts.h"
#include "flows/Trim.h"
#include "platform/FileOps.h"
#include "platform/FreedMemory.h"
#include "platform/OperationLock.h"
#include "platform/Paths.h"
#include "platform/ScopeExit.h"
#include "platform/Utf8.h"
#include "restore/RestoreTransaction.h"

namespace flows {

namespace {

// Set: the flow ends here, with that outcome.
using End = std::optional<Outcome>;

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
        return u"\n" + texts::RestoreWorkLeft(restore::WorkFolderOf(profilesPath),
                                              WorkContentsText(profilesPath));
    } catch (const platform::FileOpError&) {
        return {};
    }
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

class Restore {
public:
    Restore(const RestoreRequest& request, FrontEnd& front, platform::Runner& runner)
        : request_(request), front_(front), runner_(runner), profiles_(request.profilesFolder) {}

    Outcome Run() {
        if (End end = Check())
            return *end;
        running_.emplace(front_);
        givenBack_.emplace([] { platform::GiveBackFreedMemory(); });
        return RestoreIntoProfiles();
    }

private:
    // The checks in their order, and the questions.
    End Check() {
        if (End end = BrowserRunning(front_, profiles_))
            return end;
        if (End end = CheckNames())
            return end;
        if (End end = CheckPassword())
            return end;
        if (const auto inDoubt = ProfilesFolderInDoubt(profiles_, true);
            inDoubt && !front_.Ask(*inDoubt))
            return Outcome{Outcome::End::AnsweredNo, {}};
        if (End end = ArchiverMissing(front_, request_.programFolder))
            return end;
        return TakeOperationLock(front_, texts::kCannotRestore, alone_);
    }

    End CheckNames() {
        file_ = Trim(request_.file);
        front_.Trimmed(Entry::File, file_);
        // A new computer, or a Firefox that never ran, has no profiles folder
        // yet, and bringing the profiles there is what a restore is often for.
        if (!platform::FolderExists(profiles_) && !front_.Ask(CreateProfilesFolder{profiles_}))
            return Outcome{Outcome::End::AnsweredNo, {}};
        if (HasDoubleQuote(profiles_))
            return Refuse(front_, {BoxKind::Error, texts::kProfilesFolderQuote, BoxButton::No});
        if (file_.empty())
            return Refuse(front_, {BoxKind::Information, texts::kRestoreNoFileName, BoxButton::No});
        if (HasDoubleQuote(file_))
            return Refuse(front_, {BoxKind::Error, texts::kFileNameQuote, BoxButton::No});
        if (!platform::FileExists(file_))
            return Refuse(front_,
                          {BoxKind::Information, texts::FileNotExists(file_), BoxButton::No});
        // A fifo or a device would keep the archiver waiting for ever.
        if (platform::NonRegularFileExists(file_))
            return Refuse(front_, {BoxKind::Error, texts::NotARegularFile(file_), BoxButton::No});
        return std::nullopt;
    }

    End CheckPassword() {
        if (!request_.password)
            return std::nullopt;
        const std::u16string typed = Trim(*request_.password);
        front_.Trimmed(Entry::Password, typed);
        const PasswordVerdict verdict = CheckRestorePassword(typed);
        if (!verdict.Accepted())
            return Refuse(front_, {BoxKind::Error, verdict.refusal, BoxButton::No});
        password_ = PasswordSwitch(verdict.password);
        return std::nullopt;
    }

    // The restore proper, while the page is locked: one listing of the
    // backup, one extract run into a staging folder beside the profiles
    // folder (which is the backup's test), a check of what was staged, and
    // the swap, which changes the profiles folder completely or not at all.
    // The file work runs on a thread of its own, so that the window answers
    // throughout and a stop is heard at every phase.
    Outcome RestoreIntoProfiles() {
        front_.ShowProgressText(texts::kTesting);
        busy_.emplace(front_);
        if (End end = List())
            return *end;
        if (End end = Extract())
            return *end;
        try {
            if (End end = CheckStaged())
                return *end;
            if (End end = AskAboutStaged())
                return *end;
            if (End end = Swap())
                return *end;
        } catch (const restore::ForeignFolderError& error) {
            return CannotRestore(texts::FolderOfAnotherUser(error.Folder(), error.Owner()) +
                                 WorkLeft());
        } catch (const restore::SwapNotTakenBackError& error) {
            return CannotRestore(texts::LeftHalfRestored(RestoreReasonOf(error)));
        } catch (const platform::FileOpError& error) {
            return CannotRestore(RestoreReasonOf(error) + WorkLeft());
        } catch (const platform::WorkStopped&) {
            return TellStopped(front_);
        }
        busy_->HideBar();
        return TellDone(front_, texts::kRestoreDone + WorkLeft());
    }

    // The listing, which also learns whether the backup needs a password.
    End List() {
        listed_ = archiver::ListArchive(runner_, request_.programFolder, ArchiverFileName(file_),
                                        password_);
        if (End end = RanWell(listed_.outcome, texts::kFailedToTest))
            return end;
        if (!listed_.listing)
            return TellFailed(front_, CannotRestoreText(listed_.outcome.cause));
        return std::nullopt;
    }

    // The backup's test: 7-Zip extracts it into the staging folder.
    End Extract() {
        try {
            if (restore::FreeSpaceForRestore(profiles_) < restore::SpaceNeededFor(*listed_.listing))
                return CannotRestore(texts::kNoSpace);
            transaction_.emplace(profiles_);
        } catch (const platform::FileOpError& error) {
            return CannotRestore(RestoreReasonOf(error));
        }
        busy_->ShowPercent(0);
        const auto extract = archiver::ArchiverCommand::Extract(
            ArchiverFileName(file_), transaction_->StagingFolder(), password_);
        if (End end = RanWell(
                archiver::RunArchiver(runner_, request_.programFolder, extract, ShowPercent()),
                texts::kFailedToRestore))
            return end;
        busy_->HideBar();
        return std::nullopt;
    }

    // What was staged is checked before anything changes, and the profiles
    // that would lose their history are read meanwhile: the databases can be large.
    End CheckStaged() {
        front_.ShowProgressText(texts::kChecking);
        std::optional<restore::StagedTreeFault> refusal;
        runner_.RunWork(
            [&](platform::Work& work) {
                refusal = transaction_->CheckStagedTree(*listed_.listing, &work);
                work.ThrowIfStopped();
                if (!refusal)
                    losingHistory_ =
                        firefox::ProfilesLosingHistory(Staged(), platform::ToPath(profiles_));
            },
            ShowPercent());
        if (refusal)
            return CannotRestore(StagedTreeReasonOf(*refusal));
        front_.ShowProgressText(texts::kTested);
        return std::nullopt;
    }

    End AskAboutStaged() {
        if (const auto newer = NewerProfiles(Staged(), profiles_); newer && !front_.Ask(*newer))
            return TellAnsweredNo(front_);
        if (const auto lost = HistoryLoss(losingHistory_); lost && !front_.Ask(*lost))
            return TellAnsweredNo(front_);
        return std::nullopt;
    }

    End Swap() {
        front_.ShowProgressText(texts::kRestoring);
        // A Firefox started during a long restore must not have its profile
        // written over. The guard's box says why: a refusal, not a stop.
        if (End end = BrowserRunning(front_, profiles_)) {
            front_.ShowProgressText(texts::kError);
            return end;
        }
        runner_.RunWork(
            [&](platform::Work& work) {
                work.ThrowIfStopped();
                // The list of profiles as Firefox here is to find it, placed with the rest.
                firefox::StageMergedProfileList(
                    Staged(), profiles_, [&](const std::u16string& name, const std::string& bytes) {
                        transaction_->StageParentFile(name, bytes);
                    });
                transaction_->Swap(&work);
            },
            ShowPercent());
        return std::nullopt;
    }

    // The end of a run that did not succeed, told. `notStarted` is the text
    // for a 7-Zip that could not be started.
    End RanWell(const archiver::ArchiverOutcome& run, std::u16string_view notStarted) {
        if (run.Succeeded())
            return std::nullopt;
        if (run.stopped)
            return TellStopped(front_);
        if (!run.started)
            return TellFailed(front_, std::u16string(notStarted));
        return CannotRestore(ReasonOf(run));
    }

    Outcome CannotRestore(const std::u16string& reason) {
        return TellFailed(front_, texts::WithReason(texts::kCannotRestore, reason));
    }

    std::u16string WorkLeft() const {
        return WorkLeftLine(transaction_ && transaction_->WorkLeft(), profiles_);
    }

    std::filesystem::path Staged() const { return platform::ToPath(transaction_->StagingFolder()); }

    std::function<void(int)> ShowPercent() {
        return [this](int percent) { busy_->ShowPercent(percent); };
    }

    const RestoreRequest& request_;
    FrontEnd& front_;
    platform::Runner& runner_;
    const std::u16string& profiles_;

    // What the checks found.
    std::u16string file_;
    PasswordSwitch password_;

    // What the run holds, given back in the reverse order.
    std::optional<platform::OperationLock> alone_;
    std::optional<RunningScope> running_;
    std::optional<platform::ScopeExit<void (*)()>> givenBack_;
    std::optional<BusyScope> busy_;
    std::optional<restore::RestoreTransaction> transaction_;
    struct Ended {
        Restore& restore;
        ~Ended() { EndTransaction(restore.runner_, restore.transaction_); }
    } ended_{*this};

    archiver::ArchiveListed listed_;
    std::vector<std::u16string> losingHistory_;
};

} // namespace

Outcome RunRestore(const RestoreRequest& request, FrontEnd& front, platform::Runner& runner) {
    return Restore(request, front, runner).Run();
}

void FinishInterruptedRestore(FrontEnd& front, const std::u16string& profilesPath) {
    const restore::Recovery recovery = restore::RecoverUnfinishedRestore(profilesPath);
    const std::u16string left = WorkLeftLine(recovery.workLeft, profilesPath);
    switch (recovery.outcome) {
    case restore::RecoveryOutcome::Finished:
        front.Tell({BoxKind::Information, texts::kRestoreFinishedAtStart + left});
        break;
    case restore::RecoveryOutcome::TakenBack:
    case restore::RecoveryOutcome::None: // nothing had changed yet: as good as taken back
        if (recovery.outcome == restore::RecoveryOutcome::None && !recovery.workLeft)
            break;
        front.Tell(
            {BoxKind::Information,
             (recovery.modeKept ? texts::WithReason(texts::kRestoreTakenBackAtStart,
                                                    platform::DecodeUtf8(recovery.modeKept->what()))
                                : std::u16string(texts::kRestoreTakenBackAtStart)) +
                 left});
        break;
    case restore::RecoveryOutcome::Undecided:
        front.Tell(
            {BoxKind::Error, texts::RestoreUndecidedAtStart(restore::WorkFolderOf(profilesPath),
                                                            WorkContentsText(profilesPath))});
        break;
    }
}

} // namespace flows

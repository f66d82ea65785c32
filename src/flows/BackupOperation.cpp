#include "flows/BackupOperation.h"

#include "archiver/ArchiverRun.h"
#include "archiver/FileSize.h"
#include "firefox/ProfileListFiles.h"
#include "firefox/places/HistoryFreePlaces.h"
#include "firefox/places/ProfileSnapshot.h"
#include "flows/BackupPlace.h"
#include "flows/Checks.h"
#include "flows/ExclusionSwitches.h"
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
#include "platform/PendingFile.h"
#include "platform/ScopeExit.h"
#include "platform/Utf8.h"
#include "restore/RestoreTransaction.h"

#include <filesystem>
#include <optional>

namespace flows {

namespace {

// Set: the flow ends here, with that outcome.
using End = std::optional<Outcome>;

// The folders a backup makes beside its new file, in the folder that only
// this run writes to: a copy of Firefox's list of profiles where Firefox
// keeps it outside the profiles folder, a copy of the profiles taken while
// Firefox runs, and the databases' copies without what was left out. Gone
// on every way out, and before the new file takes its place.
class BackupWorkFolders {
public:
    explicit BackupWorkFolders(const std::u16string& folder)
        : listCopy(folder + u"list"), snapshot(folder + u"profiles"),
          historyFree(folder + u"places") {}
    BackupWorkFolders(const BackupWorkFolders&) = delete;
    BackupWorkFolders& operator=(const BackupWorkFolders&) = delete;
    ~BackupWorkFolders() { Remove(); }

    void Remove() noexcept {
        for (const std::u16string* folder : {&historyFree, &snapshot, &listCopy}) {
            std::error_code ignored;
            platform::RemoveTree(platform::ToPath(*folder), ignored);
        }
    }

    const std::u16string listCopy;
    const std::u16string snapshot;
    const std::u16string historyFree;
};

// A file error while the copies are made.
std::u16string CopyReasonOf(const platform::FileOpError& error) {
    return error.Code() == std::errc::no_space_on_device ? std::u16string(texts::kNoSpace)
                                                         : platform::DecodeUtf8(error.what());
}

class Backup {
public:
    Backup(const BackupRequest& request, FrontEnd& front, platform::Runner& runner)
        : request_(request), front_(front), runner_(runner), profiles_(request.profilesFolder) {}

    Outcome Run() {
        if (End end = Check())
            return *end;
        if (End end = Prepare())
            return *end;
        if (End end = Archive())
            return *end;
        return PutInPlace();
    }

private:
    // The checks in their order, and the questions.
    End Check() {
        if (End end = CheckFirefox())
            return end;
        if (End end = CheckNames())
            return end;
        if (End end = CheckPlace())
            return end;
        if (End end = CheckPassword())
            return end;
        if (End end = Ask())
            return end;
        return CheckReady();
    }

    // The copies 7-Zip reads instead of the originals, while the page is locked.
    End Prepare() {
        if (End end = StartPendingFile())
            return end;
        running_.emplace(front_);
        givenBack_.emplace([] { platform::GiveBackFreedMemory(); });
        work_.emplace(platform::FolderPartOf(pending_->Name()));
        if (End end = CopyProfileList())
            return end;
        if (End end = CopyWhileFirefoxRuns())
            return end;
        return CopyWithoutHistory();
    }

    End CheckFirefox() {
        if (request_.whileFirefoxRuns == WhileFirefoxRuns::BackUpSnapshot) {
            snapshot_ = IsFirefoxRunning(profiles_);
            return std::nullopt;
        }
        return BrowserRunning(front_, profiles_);
    }

    End CheckNames() {
        file_ = Trim(request_.file);
        front_.Trimmed(Entry::File, file_);
        if (!platform::FolderExists(profiles_))
            return Refuse(front_,
                          {BoxKind::Information, texts::kBackupNoProfilesFolder, BoxButton::No});
        if (HasDoubleQuote(profiles_))
            return Refuse(front_, {BoxKind::Error, texts::kProfilesFolderQuote, BoxButton::No});
        if (file_.empty())
            return Refuse(front_, {BoxKind::Information, texts::kBackupNoFileName, BoxButton::No});
        if (HasDoubleQuote(file_))
            return Refuse(front_, {BoxKind::Error, texts::kFileNameQuote, BoxButton::No});
        return std::nullopt;
    }

    End CheckPlace() {
        // A link is written through: its final target is where the file goes.
        writtenAt_ = platform::FinalTargetOf(file_);
        // Each later backup would hold it, and the earlier ones it holds.
        if (LiesInside(writtenAt_, profiles_))
            return Refuse(front_, {BoxKind::Error,
                                   texts::WithReason(texts::kCannotCreate,
                                                     texts::InsideProfilesFolder(profiles_))});
        if (const std::optional<std::u16string> refusal = BackupPlaceRefusal(writtenAt_))
            return Refuse(front_,
                          {BoxKind::Error, texts::WithReason(texts::kCannotCreate, *refusal)});
        // The new file takes the name's place whole; a folder, a fifo or a
        // device there is not a backup file to replace.
        if (platform::NonRegularFileExists(file_))
            return Refuse(front_, {BoxKind::Error, texts::NotAFileName(file_), BoxButton::No});
        return std::nullopt;
    }

    End CheckPassword() {
        if (!request_.password)
            return std::nullopt;
        const std::u16string text = Trim(request_.password->text);
        const std::u16string again = Trim(request_.password->again);
        front_.Trimmed(Entry::Password, text);
        front_.Trimmed(Entry::PasswordAgain, again);
        const PasswordVerdict verdict = CheckBackupPassword(text, again);
        if (!verdict.Accepted())
            return Refuse(front_, {BoxKind::Error, verdict.refusal, BoxButton::No});
        password_ = PasswordSwitch(verdict.password);
        return std::nullopt;
    }

    End Ask() {
        // Only a file the user agreed to lose is replaced: one that appears
        // meanwhile (another run's, another user's) stays, and this run fails.
        replacing_ = platform::FileExists(file_);
        if (replacing_ && !front_.Ask(OverwriteBackup{file_}))
            return Outcome{Outcome::End::AnsweredNo, {}};
        if (const auto inDoubt = ProfilesFolderInDoubt(profiles_, false);
            inDoubt && !front_.Ask(*inDoubt))
            return Outcome{Outcome::End::AnsweredNo, {}};
        if (const auto elsewhere = ProfilesStoredElsewhere(profiles_);
            elsewhere && !front_.Ask(*elsewhere))
            return Outcome{Outcome::End::AnsweredNo, {}};
        return std::nullopt;
    }

    End CheckReady() {
        if (End end = ArchiverMissing(front_, request_.programFolder))
            return end;
        // Another copy's backup or restore could change the profiles under this one.
        if (End end = TakeOperationLock(front_, texts::kCannotCreate, alone_))
            return end;
        // A half-swapped profiles folder is no backup.
        if (restore::RestoreUnfinishedIn(profiles_))
            return Refuse(
                front_,
                {BoxKind::Error,
                 texts::WithReason(texts::kCannotCreate,
                                   texts::RestoreUnfinished(restore::WorkFolderOf(profiles_)))});
        return std::nullopt;
    }

    // 7-Zip writes a new file beside the old one, which it replaces in one
    // step only after a run that passed every check: until then the old
    // backup stays as it was, and a failed, refused or killed run leaves no
    // new file behind.
    End StartPendingFile() {
        try {
            pending_.emplace(file_);
        } catch (const platform::FileOpError& error) {
            // Before the run proper: the box alone, as a check's.
            const std::u16string text = texts::WithReason(
                texts::kCannotCreate, BackupReasonOf(error.Code(), BackupFolderOf(writtenAt_),
                                                     platform::DecodeUtf8(error.what())));
            front_.Tell({BoxKind::Error, text});
            return Outcome{Outcome::End::Failed, text};
        }
        return std::nullopt;
    }

    // Where Firefox keeps its list of profiles outside the profiles folder,
    // a copy of it goes into the backup beside the new file.
    End CopyProfileList() {
        try {
            sources_ = firefox::BackupSources(profiles_, work_->listCopy);
        } catch (const platform::FileOpError& error) {
            return CannotCreate(CopyReasonOf(error));
        }
        return std::nullopt;
    }

    // With Firefox running, everything after reads a copy of the profiles
    // taken meanwhile, under the same names.
    End CopyWhileFirefoxRuns() {
        if (!snapshot_)
            return std::nullopt;
        front_.ShowProgressText(texts::kCopyingWhileFirefoxRuns);
        BusyScope busy(front_);
        firefox::SnapshotCounts counts;
        try {
            runner_.RunWork(
                [&](platform::Work& work) {
                    counts = firefox::TakeProfilesSnapshot(platform::ToPath(profiles_),
                                                           platform::ToPath(work_->snapshot), work);
                },
                [&busy](int percent) { busy.ShowPercent(percent); });
        } catch (const platform::FileOpError& error) {
            return CannotCreate(CopyReasonOf(error));
        } catch (const platform::WorkStopped&) {
            return TellStopped(front_);
        }
        TellLeftOut(counts.leftOut);
        for (std::u16string& source : sources_)
            if (source.starts_with(profiles_ + platform::kSeparator))
                source.replace(0, profiles_.size(), work_->snapshot);
        return std::nullopt;
    }

    void TellLeftOut(const std::vector<std::filesystem::path>& leftOut) {
        if (leftOut.empty())
            return;
        std::u16string names;
        for (const std::filesystem::path& entry : leftOut)
            names += (names.empty() ? u"" : u"\n") +
                     platform::FromPath(platform::ToPath(profiles_) / entry);
        front_.Tell({BoxKind::Information, texts::LeftOutWhileFirefoxRuns(names)});
    }

    // Bookmarks, history and downloads share Firefox's databases of pages:
    // unless the items keep all three, each profile's databases go in as
    // copies without what was left out.
    End CopyWithoutHistory() {
        plan_ = firefox::PlanHistoryFree(request_.leftOut);
        if (!plan_.AnyCopies())
            return std::nullopt;
        // What is copied: the bookmarks without the history, the places
        // without whatever else was left out, or the sessions alone.
        const bool bookmarksOnly = plan_.copies && plan_.kept.bookmarks && !plan_.kept.history;
        front_.ShowProgressText(!plan_.copies   ? texts::kCopyingSessions
                                : bookmarksOnly ? texts::kCopyingBookmarks
                                                : texts::kCopyingPlaces);
        BusyScope busy(front_);
        try {
            runner_.RunWork(
                [&](platform::Work& work) {
                    historyFreeCopies_ = firefox::WriteHistoryFreeCopies(
                        snapshot_ ? work_->snapshot : profiles_, work_->historyFree, plan_, work);
                },
                [&busy](int percent) { busy.ShowPercent(percent); });
        } catch (const firefox::HistoryFreeError& error) {
            const std::u16string reason = platform::DecodeUtf8(error.what());
            return CannotCreate(!plan_.copies   ? texts::SessionsNotCopied(reason)
                                : bookmarksOnly ? texts::BookmarksNotCopied(reason)
                                                : texts::PlacesNotCopied(reason));
        } catch (const platform::WorkStopped&) {
            return TellStopped(front_);
        }
        return std::nullopt;
    }

    // The archive, with the copies added under the profiles' own paths.
    End Archive() {
        front_.ShowProgressText(texts::kBackingUp);
        busy_.emplace(front_);
        busy_->ShowPercent(0);
        ExclusionSwitches leftOut = ExclusionPatterns(request_.leftOut);
        leftOut.insert(leftOut.end(), plan_.exclusions.begin(), plan_.exclusions.end());
        auto backup = archiver::ArchiverCommand::Add(ArchiverFileName(pending_->Name()), sources_,
                                                     leftOut, password_);
        backup.placedExclusions = OwnFoldersIn(profiles_);
        if (End end = RanWell(
                archiver::RunArchiver(runner_, request_.programFolder, backup,
                                      [this](int percent) { busy_->ShowPercent(percent); })))
            return end;
        // In this order; the size may throw an error of the file layer, which
        // passes out after the unlock.
        if (!platform::FileExists(pending_->Name()) || archiver::FileSizeOf(pending_->Name()) == 0)
            return CannotCreate({});
        if (historyFreeCopies_ == 0)
            return std::nullopt;
        // With the same password and encrypted names.
        auto addCopies = archiver::ArchiverCommand::Add(
            ArchiverFileName(pending_->Name()), {work_->historyFree + platform::kSeparator + u"*"},
            {}, password_);
        addCopies.addsToExisting = true;
        return RanWell(archiver::RunArchiver(runner_, request_.programFolder, addCopies));
    }

    Outcome PutInPlace() {
        work_->Remove(); // before the new file leaves its folder, which then goes
        busy_->HideBar();
        if (const std::error_code error =
                pending_->Commit(replacing_ ? platform::PendingFile::Existing::Replace
                                            : platform::PendingFile::Existing::Keep))
            return *CannotCreate(BackupReasonOf(error, BackupFolderOf(writtenAt_),
                                                platform::DecodeUtf8(error.message())));
        return TellDone(front_, texts::kBackupDone);
    }

    // The end of a run that did not succeed, told.
    End RanWell(const archiver::ArchiverOutcome& run) {
        if (run.Succeeded())
            return std::nullopt;
        if (run.stopped)
            return TellStopped(front_);
        if (!run.started)
            return TellFailed(front_, texts::kFailedToBackup);
        return CannotCreate(WhyArchiverFailed(run));
    }

    // Why 7-Zip failed. A Firefox that started while 7-Zip read the closed
    // profiles changed them under it: that is named, not only the exit code.
    std::u16string WhyArchiverFailed(const archiver::ArchiverOutcome& run) const {
        const std::u16string reason = ReasonOf(run);
        if (snapshot_ || run.cause != archiver::FailureCause::Unknown ||
            !IsFirefoxRunning(profiles_))
            return reason;
        return texts::FirefoxStartedDuringBackup(reason);
    }

    End CannotCreate(const std::u16string& reason) {
        return TellFailed(front_, texts::WithReason(texts::kCannotCreate, reason));
    }

    const BackupRequest& request_;
    FrontEnd& front_;
    platform::Runner& runner_;
    const std::u16string& profiles_;

    // What the checks found.
    bool snapshot_ = false; // Firefox runs, and 7-Zip reads a copy taken meanwhile
    std::u16string file_;
    std::u16string writtenAt_;
    PasswordSwitch password_;
    bool replacing_ = false;

    // What the run holds, given back in the reverse order.
    std::optional<platform::OperationLock> alone_;
    std::optional<platform::PendingFile> pending_;
    std::optional<RunningScope> running_;
    std::optional<platform::ScopeExit<void (*)()>> givenBack_;
    std::optional<BackupWorkFolders> work_;
    std::optional<BusyScope> busy_;

    // What the copies gave.
    std::vector<std::u16string> sources_;
    firefox::HistoryFreePlan plan_;
    std::size_t historyFreeCopies_ = 0;
};

} // namespace

Outcome RunBackup(const BackupRequest& request, FrontEnd& front, platform::Runner& runner) {
    return Backup(request, front, runner).Run();
}

} // namespace flows

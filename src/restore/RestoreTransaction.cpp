#include "restore/RestoreTransaction.h"

#include "platform/ChildrenHold.h"
#include "platform/FileChanges.h"
#include "platform/Paths.h"
#include "platform/Utf8.h"
#include "restore/RestoreFiles.h"
#include "restore/RestoreJournal.h"
#include "restore/RestoreSwap.h"
#include "restore/RestoreWorkPaths.h"
#include "restore/StagedTreeCheck.h"

#include <limits>
#include <stdexcept>

// The transaction ties its parts together: RestoreWorkPaths (where it works),
// StagedTreeCheck, RestoreJournal and RestoreSwap.

namespace restore {

namespace fs = std::filesystem;
using platform::FileOpError;
using namespace restore;

std::uint64_t SpaceNeededFor(const archiver::ArchiveListing& listing) {
    constexpr std::uint64_t kBlock = 4096;
    constexpr std::uint64_t kJournalRoom = 1 << 20;
    const std::uint64_t overhead = 2 * kBlock * listing.entries.size() + kJournalRoom;
    // A listing's sizes are the backup's word and may be near the largest
    // number: the sum must not wrap round to a small need.
    constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
    return listing.unpackedSize > kMost - overhead ? kMost : listing.unpackedSize + overhead;
}

std::uint64_t FreeSpaceForRestore(const std::u16string& profilesFolder) {
    fs::path folder = ResolvedProfiles(profilesFolder);
    while (folder.has_relative_path() && TypeOf(folder) != fs::file_type::directory)
        folder = folder.parent_path();
    return platform::FreeSpace(folder);
}

namespace {

// Whether a swap moved anything of the user's: it makes undo before its
// first step.
bool SwapBegan(const WorkPaths& paths) {
    return Exists(paths.undo) || Exists(paths.parentUndo);
}

// Whether the folder holds anything but folders.
bool HoldsFiles(const fs::path& folder) {
    if (TypeOf(folder) != fs::file_type::directory)
        return false;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (!it->is_directory(error) || it->is_symlink(error))
            return true;
    }
    if (error)
        throw FileOpError::About("Cannot read folder", folder, error);
    return false;
}

// The restore ended and the user was told of what stays: a start then
// only tries the removal again, quietly, and a restore takes the folder over.
void MarkWorkLeft(const WorkPaths& paths) noexcept {
    try {
        platform::WriteFileDurably(paths.left, "");
    } catch (...) {
        // Told again at the next start.
    }
}

// Where a restore moves a work folder that an ended restore left and that
// still cannot be removed: beside it, numbered, for the next start to try
// again. None inside a profiles folder that is a mount point, where the
// swap would take it for a profile's entry.
fs::path AsideOf(const WorkPaths& paths) {
    if (paths.work.parent_path() == paths.profiles)
        return {};
    fs::path aside = paths.work;
    aside += ".left";
    return aside;
}

void SetLeftWorkAside(const WorkPaths& paths) {
    std::optional<platform::FileHold> hold = platform::FileHold::TryTake(paths.lock);
    if (!hold)
        return; // a start's recovery has it: refused below
    if (RemoveWorkFolder(paths, *hold, true))
        return;
    const fs::path aside = AsideOf(paths);
    if (aside.empty())
        return;      // refused below, naming the folder
    hold->Release(); // Windows renames no folder with a file open in it
    if (!Exists(aside))
        platform::CreatePrivateFolder(aside);
    fs::path to;
    int number = 0;
    do
        to = aside / std::to_string(++number);
    while (Exists(to));
    platform::MoveNoReplace(paths.work, to);
}

// The work folder's lock once nobody holds it. A running restore holds it,
// and so does each child it starts (7-Zip writing into staging): after a
// kill, for the moment that child takes to die. Nothing when it is still
// held after a while: the folder is a running restore's.
std::optional<platform::FileHold> HoldOnceLetGo(const fs::path& lock) {
    std::optional<platform::FileHold> hold;
    platform::RetryUntil(std::chrono::steady_clock::now() + platform::kLeftChildPatience, [&] {
        if (std::optional<platform::FileHold> taken = platform::FileHold::TryTake(lock))
            hold.emplace(std::move(*taken));
        return hold.has_value();
    });
    return hold;
}

std::uint64_t EntriesBelow(const fs::path& folder) {
    std::uint64_t count = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error))
        ++count;
    return count;
}

} // namespace

ForeignFolderError::ForeignFolderError(std::u16string folder, std::u16string owner)
    : FileOpError(FileOpError::About("Cannot change", platform::ToPath(folder),
                                     std::make_error_code(std::errc::permission_denied))),
      folder_(std::move(folder)), owner_(std::move(owner)) {}

Recovery RecoverUnfinishedRestore(const std::u16string& profilesFolder) {
    const WorkPaths paths = WorkPathsOf(ResolvedProfiles(profilesFolder));
    if (const fs::path aside = AsideOf(paths); !aside.empty()) {
        std::error_code stays; // tried again at the next start
        platform::RemoveTree(aside, stays);
    }
    if (TypeOf(paths.work) != fs::file_type::directory)
        return {};
    std::optional<platform::FileHold> hold = HoldOnceLetGo(paths.lock);
    if (!hold)
        return {}; // a running restore's own
    if (Exists(paths.left)) {
        // Ended and told before: whatever still stays, nothing to say.
        RemoveWorkFolder(paths, *hold, true);
        return {};
    }

    const std::optional<Journal> journal = ReadJournal(paths.journal);
    Recovery recovery{RecoveryOutcome::TakenBack, std::nullopt};
    // A folder that keeps the backup's mode is told once, and keeps nothing
    // else from being ended: every entry is back by then.
    const auto takenBack = [&recovery](const std::optional<FileOpError>& modeRefused) {
        recovery.modeKept = modeRefused;
    };
    if (!journal) {
        if (SwapBegan(paths)) {
            // The swap had begun, but what it did cannot be read: nothing
            // is deleted, and the user's entries go back by what is there.
            MoveBackByDisk(paths);
            return {RecoveryOutcome::Undecided, std::nullopt};
        }
        // Killed before the swap began: the profiles folder is untouched.
        // A staging folder without files is what the end of a finished
        // swap leaves, or nothing had been extracted yet.
        if (!HoldsFiles(paths.staging))
            recovery.outcome =
                Exists(paths.journal) ? RecoveryOutcome::Finished : RecoveryOutcome::None;
    } else if (journal->marker == Marker::Done) {
        recovery.outcome = RecoveryOutcome::Finished;
    } else if (journal->marker == Marker::TakeBack) {
        takenBack(TakeBack(paths, journal->plan));
    } else {
        // The staged tree had passed its checks and the swap began.
        try {
            CarryOut(paths, journal->plan);
            recovery.outcome = RecoveryOutcome::Finished;
        } catch (const FileOpError&) {
            takenBack(MarkAndTakeBack(paths, journal->plan));
        }
    }
    const bool finished = recovery.outcome == RecoveryOutcome::Finished;
    // The work folder goes only once the tree is what the journal says.
    if (journal && !EntriesInPlace(paths, journal->plan, finished))
        return {RecoveryOutcome::Undecided, std::nullopt};
    const bool removed = finished && journal && journal->marker != Marker::Done
                             ? Commit(paths, *hold)
                             : RemoveWorkFolder(paths, *hold, finished);
    if (!removed) {
        MarkWorkLeft(paths);
        recovery.workLeft = true;
    }
    return recovery;
}

std::u16string WorkFolderOf(const std::u16string& profilesFolder) {
    return platform::FromPath(WorkPathsOf(ResolvedProfiles(profilesFolder)).work);
}

bool RestoreUnfinishedIn(const std::u16string& profilesFolder) {
    try {
        const WorkPaths paths = WorkPathsOf(ResolvedProfiles(profilesFolder));
        return Exists(paths.work) && !Exists(paths.left);
    } catch (const FileOpError&) {
        return false; // no place for one
    }
}

std::vector<WorkFolderEntry> WorkFolderContents(const std::u16string& profilesFolder) {
    const WorkPaths paths = WorkPathsOf(ResolvedProfiles(profilesFolder));
    std::vector<WorkFolderEntry> entries;
    for (const fs::path& name : SortedNames(paths.work)) {
        if (paths.work / name == paths.lock || paths.work / name == paths.left)
            continue;
        entries.push_back({platform::FromPath(name), EntriesBelow(paths.work / name)});
    }
    return entries;
}

RestoreTransaction::RestoreTransaction(const std::u16string& profilesFolder)
    : profiles_(ResolvedProfiles(profilesFolder)), work_(WorkPathsOf(profiles_).work) {
    const WorkPaths paths = WorkPathsOf(profiles_);
    if (Exists(paths.left))
        SetLeftWorkAside(paths);
    for (fs::path parent = profiles_.parent_path(); !Exists(parent); parent = parent.parent_path())
        createdParents_.insert(createdParents_.begin(), parent);
    for (const fs::path& parent : createdParents_) {
        std::error_code error;
        platform::MakeFolder(parent, error);
        if (error) {
            TakeBack();
            throw FileOpError::About("Cannot create folder", parent, error);
        }
    }
    try {
        platform::CreatePrivateFolder(work_);
    } catch (const FileOpError& error) {
        const bool exists = Exists(work_);
        TakeBack();
        if (!exists)
            throw;
        throw WorkFolderTakenError(error, work_);
    }
    try {
        std::optional<platform::FileHold> taken = platform::FileHold::TryTake(paths.lock);
        if (!taken) {
            // Taken away by a recovery at another program's start.
            state_ = State::Ended;
            throw FileOpError::About("Cannot lock", paths.lock,
                                     std::make_error_code(std::errc::device_or_resource_busy));
        }
        hold_.emplace(std::move(*taken));
        // 7-Zip, extracting into staging, holds it as well.
        hold_->ShareWithChildren();
        platform::CreatePrivateFolder(paths.staging);
    } catch (...) {
        TakeBack();
        throw;
    }
}

RestoreTransaction::~RestoreTransaction() {
    TakeBack();
}

std::u16string RestoreTransaction::StagingFolder() const {
    return platform::FromPath(WorkPathsOf(profiles_).staging);
}

std::optional<StagedTreeFault>
RestoreTransaction::CheckStagedTree(const archiver::ArchiveListing& listing, platform::Work* work) {
    if (state_ == State::Ended)
        throw std::logic_error("CheckStagedTree after the restore ended");
    if (const auto fault = FindStagedTreeFault(WorkPathsOf(profiles_), listing, work))
        return fault;
    state_ = State::Checked;
    return std::nullopt;
}

void RestoreTransaction::StageParentFile(const std::u16string& name, std::string_view bytes) {
    if (state_ != State::Checked)
        throw std::logic_error("StageParentFile without a passed check of the staged tree");
    const fs::path file = platform::ToPath(name);
    if (file.has_parent_path() || !file.has_filename() || file == "." || file == "..")
        throw std::logic_error("StageParentFile takes a plain file name");
    const WorkPaths paths = WorkPathsOf(profiles_);
    if (!Exists(paths.parentStaging))
        platform::CreatePrivateFolder(paths.parentStaging);
    platform::WriteFileDurably(paths.parentStaging / file, bytes);
}

void RestoreTransaction::Swap(platform::Work* work) {
    if (state_ != State::Checked)
        throw std::logic_error("Swap without a passed check of the staged tree");
    const WorkPaths paths = WorkPathsOf(profiles_);
    try {
        const Plan plan = MakePlan(paths);
        if (const std::optional<ForeignFolder> foreign = FindForeignFolder(paths, plan))
            throw ForeignFolderError(platform::FromPath(foreign->folder),
                                     platform::DecodeUtf8(foreign->owner));
        PrepareWorkElsewhere(paths, plan);
        WriteJournal(paths.journal, plan);
        plan_ = plan;
        // Undo stands before the first step: the sign, whatever becomes of
        // the journal, that entries may have moved.
        MakeUndoFolders(paths, plan);
        CarryOut(paths, plan, work);
    } catch (const ForeignFolderError&) {
        TakeBack();
        throw;
    } catch (const FileOpError& error) {
        if (!TakeAllBack())
            throw SwapNotTakenBackError(error);
        throw;
    } catch (...) {
        TakeBack();
        throw;
    }
    state_ = State::Ended;
    if (!Commit(paths, *hold_)) {
        MarkWorkLeft(paths);
        workLeft_ = true;
    }
}

void RestoreTransaction::TakeBack() noexcept {
    TakeAllBack();
}

bool RestoreTransaction::TakeAllBack() noexcept {
    if (state_ == State::Ended)
        return true;
    state_ = State::Ended;
    try {
        const WorkPaths paths = WorkPathsOf(profiles_);
        if (hold_) {
            if (plan_) {
                try {
                    // A mode not given back leaves the entries back all the
                    // same; the swap's own failure is what the user is told.
                    static_cast<void>(MarkAndTakeBack(paths, *plan_));
                } catch (const FileOpError&) {
                    // EntriesInPlace says whether every entry is back.
                }
                if (!EntriesInPlace(paths, *plan_, false))
                    return false;
            } else if (SwapBegan(paths)) {
                return false;
            }
            if (!RemoveWorkFolder(paths, *hold_, false)) {
                MarkWorkLeft(paths);
                workLeft_ = true;
                return true;
            }
        }
        for (auto parent = createdParents_.rbegin(); parent != createdParents_.rend(); ++parent) {
            std::error_code error;
            Remove(*parent, error);
        }
        return true;
    } catch (...) {
        // What stays is ended by the recovery at the next start.
        return false;
    }
}

} // namespace restore

#include "restore/RestoreTransaction.h"

#include "restore/RestoreFiles.h"
#include "restore/RestoreJournal.h"
#include "restore/RestorePlaces.h"
#include "restore/RestoreSwap.h"
#include "restore/StagedTreeCheck.h"
#include "platform/ChildrenHold.h"
#include "platform/FileChanges.h"
#include "platform/Paths.h"
#include "platform/Utf8.h"

#include <limits>
#include <stdexcept>

// The transaction ties its parts together: RestorePlaces (where it works),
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
bool SwapBegan(const Places& places) {
    return Exists(places.undo) || Exists(places.besideUndo);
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

// The restore is settled and the user told of what stays: a start then
// only tries the removal again, quietly, and a restore takes the folder over.
void MarkWorkLeft(const Places& places) noexcept {
    try {
        platform::WriteFileDurably(places.left, "");
    } catch (...) {
        // Told again at the next start.
    }
}

// Where a restore moves a work folder that a settled restore left and that
// still cannot be removed: beside it, numbered, for the next start to try
// again. None inside a profiles folder that is a mount point, where the
// swap would take it for a profile's entry.
fs::path AsideOf(const Places& places) {
    if (places.work.parent_path() == places.profiles)
        return {};
    fs::path aside = places.work;
    aside += ".left";
    return aside;
}

void SetLeftWorkAside(const Places& places) {
    std::optional<platform::FileHold> hold = platform::FileHold::TryTake(places.lock);
    if (!hold)
        return; // a start's recovery has it: refused below
    if (RemoveWorkFolder(places, *hold, true))
        return;
    const fs::path aside = AsideOf(places);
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
    platform::MoveNoReplace(places.work, to);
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
    : FileOpError("Cannot change the folder \"" + platform::EncodeUtf8(folder) +
                      "\" of its owner " + platform::EncodeUtf8(owner) + ".",
                  std::make_error_code(std::errc::permission_denied)),
      folder_(std::move(folder)), owner_(std::move(owner)) {}

Recovery RecoverUnfinishedRestore(const std::u16string& profilesFolder) {
    const Places places = PlacesOf(ResolvedProfiles(profilesFolder));
    if (const fs::path aside = AsideOf(places); !aside.empty()) {
        std::error_code stays; // tried again at the next start
        platform::RemoveTree(aside, stays);
    }
    if (TypeOf(places.work) != fs::file_type::directory)
        return {};
    std::optional<platform::FileHold> hold = HoldOnceLetGo(places.lock);
    if (!hold)
        return {}; // a running restore's own
    if (Exists(places.left)) {
        // Settled and told before: whatever still stays, nothing to say.
        RemoveWorkFolder(places, *hold, true);
        return {};
    }

    const std::optional<Journal> journal = ReadJournal(places.journal);
    Recovery recovery{RecoveryOutcome::RolledBack, std::nullopt};
    // A folder that keeps the backup's mode is told once, and keeps nothing
    // else from being settled: every entry is back by then.
    const auto takenBack = [&recovery](const std::optional<FileOpError>& modeRefused) {
        if (modeRefused)
            recovery.modeKept = platform::DecodeUtf8(modeRefused->what());
    };
    if (!journal) {
        if (SwapBegan(places)) {
            // The swap had begun, but what it did cannot be read: nothing
            // is deleted, and the user's entries go back by what is there.
            MoveBackByDisk(places);
            return {RecoveryOutcome::Undecided, std::nullopt};
        }
        // Killed before the swap began: the profiles folder is untouched.
        // A staging folder without files is what the end of a finished
        // swap leaves, or nothing had been extracted yet.
        if (!HoldsFiles(places.staging))
            recovery.outcome =
                Exists(places.journal) ? RecoveryOutcome::Finished : RecoveryOutcome::None;
    } else if (journal->marker == Marker::Done) {
        recovery.outcome = RecoveryOutcome::Finished;
    } else if (journal->marker == Marker::RollBack) {
        takenBack(RollBack(places, journal->plan));
    } else {
        // The staged tree had passed its checks and the swap began.
        try {
            RollForward(places, journal->plan);
            recovery.outcome = RecoveryOutcome::Finished;
        } catch (const FileOpError&) {
            takenBack(TakeBack(places, journal->plan));
        }
    }
    const bool finished = recovery.outcome == RecoveryOutcome::Finished;
    // The work folder goes only once the tree is what the journal says.
    if (journal && !IsSettled(places, journal->plan, finished))
        return {RecoveryOutcome::Undecided, std::nullopt};
    const bool removed = finished && journal && journal->marker != Marker::Done
                             ? Commit(places, *hold)
                             : RemoveWorkFolder(places, *hold, finished);
    if (!removed) {
        MarkWorkLeft(places);
        recovery.workLeft = true;
    }
    return recovery;
}

std::u16string WorkFolderOf(const std::u16string& profilesFolder) {
    return platform::FromPath(PlacesOf(ResolvedProfiles(profilesFolder)).work);
}

bool RestoreUnfinishedIn(const std::u16string& profilesFolder) {
    try {
        const Places places = PlacesOf(ResolvedProfiles(profilesFolder));
        return Exists(places.work) && !Exists(places.left);
    } catch (const FileOpError&) {
        return false; // no place for one
    }
}

std::vector<WorkFolderEntry> WorkFolderContents(const std::u16string& profilesFolder) {
    const Places places = PlacesOf(ResolvedProfiles(profilesFolder));
    std::vector<WorkFolderEntry> entries;
    for (const fs::path& name : SortedNames(places.work)) {
        if (places.work / name == places.lock || places.work / name == places.left)
            continue;
        entries.push_back({platform::FromPath(name), EntriesBelow(places.work / name)});
    }
    return entries;
}

RestoreTransaction::RestoreTransaction(const std::u16string& profilesFolder)
    : profiles_(ResolvedProfiles(profilesFolder)), work_(PlacesOf(profiles_).work) {
    const Places places = PlacesOf(profiles_);
    if (Exists(places.left))
        SetLeftWorkAside(places);
    for (fs::path parent = profiles_.parent_path(); !Exists(parent); parent = parent.parent_path())
        createdParents_.insert(createdParents_.begin(), parent);
    for (const fs::path& parent : createdParents_) {
        std::error_code error;
        platform::MakeFolder(parent, error);
        if (error) {
            Abort();
            throw FileOpError::About("Cannot create folder", parent, error);
        }
    }
    try {
        platform::CreatePrivateFolder(work_);
    } catch (const FileOpError& error) {
        const bool exists = Exists(work_);
        Abort();
        if (!exists)
            throw;
        throw FileOpError("Another restore of the profiles folder is under way, or an "
                          "unfinished one is left in \"" +
                              FileOpError::DisplayName(work_) + "\".",
                          error.Code());
    }
    try {
        std::optional<platform::FileHold> taken = platform::FileHold::TryTake(places.lock);
        if (!taken) {
            // Taken away by a recovery at another program's start.
            state_ = State::Settled;
            throw FileOpError::About("Cannot lock", places.lock,
                                     std::make_error_code(std::errc::device_or_resource_busy));
        }
        hold_.emplace(std::move(*taken));
        // 7-Zip, extracting into staging, holds it as well.
        hold_->ShareWithChildren();
        platform::CreatePrivateFolder(places.staging);
    } catch (...) {
        Abort();
        throw;
    }
}

RestoreTransaction::~RestoreTransaction() {
    Abort();
}

std::u16string RestoreTransaction::StagingFolder() const {
    return platform::FromPath(PlacesOf(profiles_).staging);
}

std::optional<StagedTreeFault>
RestoreTransaction::CheckStagedTree(const archiver::ArchiveListing& listing, platform::Work* work) {
    if (state_ == State::Settled)
        throw std::logic_error("CheckStagedTree after the restore was settled");
    if (const auto fault = FindStagedTreeFault(PlacesOf(profiles_), listing, work))
        return fault;
    state_ = State::Checked;
    return std::nullopt;
}

void RestoreTransaction::StageBeside(const std::u16string& name, std::string_view bytes) {
    if (state_ != State::Checked)
        throw std::logic_error("StageBeside without a passed check of the staged tree");
    const fs::path file = platform::ToPath(name);
    if (file.has_parent_path() || !file.has_filename() || file == "." || file == "..")
        throw std::logic_error("StageBeside takes a plain file name");
    const Places places = PlacesOf(profiles_);
    if (!Exists(places.beside))
        platform::CreatePrivateFolder(places.beside);
    platform::WriteFileDurably(places.beside / file, bytes);
}

void RestoreTransaction::Swap(platform::Work* work) {
    if (state_ != State::Checked)
        throw std::logic_error("Swap without a passed check of the staged tree");
    const Places places = PlacesOf(profiles_);
    try {
        const Plan plan = MakePlan(places);
        if (const std::optional<ForeignFolder> foreign = FindForeignFolder(places, plan))
            throw ForeignFolderError(platform::FromPath(foreign->folder),
                                     platform::DecodeUtf8(foreign->owner));
        PrepareOutposts(places, plan);
        WriteJournal(places.journal, plan);
        plan_ = plan;
        // Undo stands before the first step: the sign, whatever becomes of
        // the journal, that entries may have moved.
        MakeUndoFolders(places, plan);
        RollForward(places, plan, work);
    } catch (const ForeignFolderError&) {
        Abort();
        throw;
    } catch (const FileOpError& error) {
        if (!TakeAllBack())
            throw SwapNotTakenBackError(error);
        throw;
    } catch (...) {
        Abort();
        throw;
    }
    state_ = State::Settled;
    if (!Commit(places, *hold_)) {
        MarkWorkLeft(places);
        workLeft_ = true;
    }
}

void RestoreTransaction::Abort() noexcept {
    TakeAllBack();
}

bool RestoreTransaction::TakeAllBack() noexcept {
    if (state_ == State::Settled)
        return true;
    state_ = State::Settled;
    try {
        const Places places = PlacesOf(profiles_);
        if (hold_) {
            if (plan_) {
                try {
                    // A mode not given back leaves the entries back all the
                    // same; the swap's own failure is what the user is told.
                    static_cast<void>(TakeBack(places, *plan_));
                } catch (const FileOpError&) {
                    // IsSettled says whether every entry is back.
                }
                if (!IsSettled(places, *plan_, false))
                    return false;
            } else if (SwapBegan(places)) {
                return false;
            }
            if (!RemoveWorkFolder(places, *hold_, false)) {
                MarkWorkLeft(places);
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
        // What stays is settled by the recovery at the next start.
        return false;
    }
}

} // namespace restore

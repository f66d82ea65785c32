#pragma once
// A restore as one transaction over the profiles folder: the backup is
// extracted into a staging folder beside it, checked there, and only then
// swapped in, entry by entry, each replaced entry kept in an undo folder
// until the last one stands. A failure puts everything back; a killed
// program leaves a journal from which the next start finishes the swap or
// takes it back. So the folder is always either as it was or fully restored.
//
// Beside the profiles folder, in the same parent and so on the same file
// system (renames only, nothing copied):
//   .<profiles name>.corvane-restore/   private to the user
//       lock      held by the running transaction and by each child it starts
//       left      the restore ended and was told: what stays is only what
//                 could not be removed (a later restore moves such a folder
//                 into .<profiles name>.corvane-restore.left/ if it still
//                 cannot remove it, and each start tries that again)
//       staging/  where the one extract run writes
//       undo/     what the swap replaced
//       beside/, beside-undo/   the same for files placed in the profiles
//                 folder's parent (parentStaging, parentUndo)
//       journal   the swap's steps, written before the first of them
//                 (undo is made right after it)
//       elsewhere/ names the targets of the links elsewhere, one file each
// A profiles folder that is a link is followed first: the swap happens
// beside the real folder. A link inside it to a folder on another file
// system (elsewhere) keeps its link: a work folder beside its target, with
// its own staging and undo, holds what is renamed there. A profiles folder that is a mount point
// holds the work folder itself, as .corvane-restore, which the swap leaves alone.

#include "archiver/ArchiveListing.h"
#include "platform/FileOps.h"
#include "platform/Runner.h"
#include "restore/RestorePlan.h"
#include "restore/StagedTreeCheck.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace restore {

// The space a restore of this backup takes on the file system of the
// profiles folder: the unpacked size, plus two 4 KiB blocks per entry (the
// rounded-up tail of a file or a folder's own block, and a folder in undo),
// plus 1 MiB for the journal.
std::uint64_t SpaceNeededFor(const archiver::ArchiveListing& listing);
// The free space there; the profiles folder and its parents need not exist.
// Throws platform::FileOpError.
std::uint64_t FreeSpaceForRestore(const std::u16string& profilesFolder);

// The swap would change a folder that this user may not change (one that
// another user owns, such as what a Firefox run as root leaves): nothing
// was changed.
class ForeignFolderError : public platform::FileOpError {
public:
    ForeignFolderError(std::u16string folder, std::u16string owner);
    const std::u16string& Folder() const noexcept { return folder_; }
    const std::u16string& Owner() const noexcept { return owner_; }

private:
    std::u16string folder_;
    std::u16string owner_;
};

// The work folder of the profiles folder stands already: another restore of
// it is under way, or an unfinished one is left there. Carries the failed
// creation's text and code.
class WorkFolderTakenError : public platform::FileOpError {
public:
    WorkFolderTakenError(const platform::FileOpError& cause, std::filesystem::path folder)
        : FileOpError(cause.what(), cause.Code()), folder_(std::move(folder)) {}
    const std::filesystem::path& Folder() const noexcept { return folder_; }

private:
    std::filesystem::path folder_;
};

// The swap failed, and taking it back failed too: the profiles folder is
// partly restored until the next start's recovery takes it back. Carries
// the swap's own failure (its text and code).
class SwapNotTakenBackError : public platform::FileOpError {
public:
    explicit SwapNotTakenBackError(const platform::FileOpError& cause)
        : FileOpError(cause.what(), cause.Code()) {}
};

enum class RecoveryOutcome {
    None,      // nothing was unfinished
    Finished,  // a swap that had begun was completed: the backup stands
    TakenBack, // the profiles folder is as it was before that restore
    Undecided, // what the swap did cannot be told: nothing was deleted, the
               // entries it had set aside went back where they could, and
               // its work folder stays for the user to look through
};

// Ends what a killed restore left beside the profiles folder: a swap that
// had begun is finished (or taken back when that fails, or when it had
// already failed); a work folder whose swap never began (killed while
// extracting or checking) is removed, which counts as TakenBack (None when
// it held nothing extracted: nothing had happened yet). A journal that
// cannot be read in full while undo stands leads to no deletion
// (Undecided), and neither does a tree that is not what its journal says.
// A work folder that a running transaction holds is left alone (None); a
// lock that a child of a killed transaction still holds is waited for
// (platform::kLeftChildPatience).
// Throws platform::FileOpError when it can end nothing; the work folder
// then stays for the next attempt.
struct Recovery {
    RecoveryOutcome outcome = RecoveryOutcome::None;
    // Taken back, but a folder keeps the backup's mode: why its own could
    // not be given back.
    std::optional<platform::FileOpError> modeKept;
    // Ended, but the work folder could not be removed (WorkFolderContents
    // says what stays): the next start tries again quietly, and neither a
    // backup nor a restore is kept from running.
    bool workLeft = false;
};
Recovery RecoverUnfinishedRestore(const std::u16string& profilesFolder);

// The work folder of a restore of the profiles folder, and what it holds
// (the lock and the mark aside): each name with the number of entries below
// it.
struct WorkFolderEntry {
    std::u16string name;
    std::uint64_t entriesBelow = 0;
};
std::u16string WorkFolderOf(const std::u16string& profilesFolder);
// A restore of the profiles folder runs or was left unfinished: its work
// folder is there.
bool RestoreUnfinishedIn(const std::u16string& profilesFolder);
std::vector<WorkFolderEntry> WorkFolderContents(const std::u16string& profilesFolder);

class RestoreTransaction {
public:
    // Creates the work folder with an empty staging folder, and the missing
    // parents of the profiles folder. A work folder that an ended restore
    // left is removed first, or moved aside when it still cannot go. Throws
    // platform::FileOpError, also when any other work folder exists (another
    // restore runs, or one was not yet recovered: WorkFolderTakenError).
    explicit RestoreTransaction(const std::u16string& profilesFolder);
    RestoreTransaction(const RestoreTransaction&) = delete;
    RestoreTransaction& operator=(const RestoreTransaction&) = delete;
    // Not swapped by then: TakeBack().
    ~RestoreTransaction();

    // The output folder of the one extract run.
    std::u16string StagingFolder() const;

    // The staged tree against the backup's own listing, before anything in
    // the profiles folder changes. What is wrong with it, nothing when the
    // tree may be swapped in. Walks
    // without following links; throws platform::FileOpError when the
    // staging folder cannot be read.
    // With a work, as FindStagedTreeFault.
    std::optional<StagedTreeFault> CheckStagedTree(const archiver::ArchiveListing& listing,
                                                   platform::Work* work = nullptr);

    // A file for the folder that holds the profiles folder (where Firefox on
    // Windows keeps its list of profiles): written now into the work
    // folder, and placed there by Swap() with the staged tree, all or
    // nothing, replacing the file of that name. Only once the staged tree
    // has passed its check. Throws platform::FileOpError.
    void StageParentFile(const std::u16string& name, std::string_view bytes);

    // Swaps the checked tree in, then removes the work folder. First makes
    // sure every change is this user's to make: if not, ForeignFolderError
    // and nothing changed. On a failure
    // everything goes back as it was and platform::FileOpError is thrown (its
    // Code() tells a full disk or a refused permission). Should even going
    // back fail, SwapNotTakenBackError: the journal stays, and the next
    // start's recovery completes it. With a work, the swap's progress goes
    // to it, and a stop it hears takes the swap back and throws
    // platform::WorkStopped.
    void Swap(platform::Work* work = nullptr);

    // Takes back whatever was done and removes the work folder. Swap() does
    // it itself on a failure; the destructor for a transaction never swapped.
    void TakeBack() noexcept;

    // Ended (swapped or taken back), but the work folder could not be
    // removed: WorkFolderContents says what stays.
    bool WorkLeft() const noexcept { return workLeft_; }

private:
    // TakeBack(): whether every entry of the user's is back in place.
    bool TakeAllBack() noexcept;

    enum class State { Staging, Checked, Ended };

    std::filesystem::path profiles_;
    std::filesystem::path work_;
    std::vector<std::filesystem::path> createdParents_; // outermost first
    std::optional<platform::FileHold> hold_;
    std::optional<restore::Plan> plan_; // once written in the journal
    State state_ = State::Staging;
    bool workLeft_ = false;
};

} // namespace restore

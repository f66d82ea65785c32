#pragma once
// The swap of a checked staged tree into the profiles folder: its plan, and
// carrying the plan out or taking it back. Both look at
// what stands where before each step, so that either can run again from any
// point at which a killed program stopped, and either can follow the other.
// Each entry the swap replaces waits in undo until the last new one stands.

#include "platform/FileOps.h"
#include "platform/Runner.h"
#include "restore/RestorePlan.h"
#include "restore/RestoreWorkPaths.h"

#include <optional>
#include <string>
#include <vector>

namespace restore {

// The steps that put the staged tree in place: a folder of the backup takes
// the place of one that exists whole when it holds a namesake of all that
// is in it, and is merged into it otherwise; anything else that stands in the way goes to
// undo first, and so does a stale database log beside a restored database.
// Modes come last. Throws platform::FileOpError.
Plan MakePlan(const WorkPaths& paths);

// A folder the plan would change that this user may not: its name and owner.
struct ForeignFolder {
    std::filesystem::path folder;
    std::string owner;
};

// Before the first change: every entry the plan replaces can be moved, and
// every folder whose mode it changes can be changed, by this user. The first
// folder that cannot, or nothing. Throws platform::FileOpError.
std::optional<ForeignFolder> FindForeignFolder(const WorkPaths& paths, const Plan& plan);

// Before the journal: for each link to a folder elsewhere, a work folder
// beside that folder holding a copy of the link's staged
// entries. Each is named in the profiles' work folder before it is made, so
// that RemoveWorkFolder and a start after a kill find it. Throws
// platform::FileOpError.
void PrepareWorkElsewhere(const WorkPaths& paths, const Plan& plan);
// The work paths beside the links' folders that the work folder names. Throws
// platform::FileOpError.
std::vector<WorkPaths> WorkPathsElsewhere(const WorkPaths& paths);
// After the journal and before the first step: the undo folders, the
// profiles' own last, as the sign that entries may have moved. Throws
// platform::FileOpError.
void MakeUndoFolders(const WorkPaths& paths, const Plan& plan);

// Takes the steps in order. Throws platform::FileOpError. With a work, its
// percent follows the steps,
// and a stop asked for throws platform::WorkStopped before the next step.
void CarryOut(const WorkPaths& paths, const Plan& plan, platform::Work* work = nullptr);

// Moves every entry back, then gives folders their old modes. A mode that
// cannot be given back keeps no entry away from its place: the first such
// refusal is returned, once every other folder has had its mode back.
// Throws platform::FileOpError when an entry cannot go back.
[[nodiscard]] std::optional<platform::FileOpError> TakeBack(const WorkPaths& paths,
                                                            const Plan& plan);

// Whether every entry stands where the plan leaves it once it is carried
// out (`finished`), or once it is taken back: nothing of the backup still staged, or nothing of the
// user's still in undo.
bool EntriesInPlace(const WorkPaths& paths, const Plan& plan, bool finished);

// Without a journal to go by: every entry in undo goes back where it came
// from, and what of the backup stands in its place goes back to staging.
// What cannot be told apart stays. Throws platform::FileOpError when undo
// cannot be read.
void MoveBackByDisk(const WorkPaths& paths);

// Marks the journal as taking back, then takes back; what TakeBack returns.
[[nodiscard]] std::optional<platform::FileOpError> MarkAndTakeBack(const WorkPaths& paths,
                                                                   const Plan& plan);

// Marks the swap done in the journal, then removes the work folder. False
// when something of it stays; the next start then ends it. Never throws
// a FileOpError.
bool Commit(const WorkPaths& paths, platform::FileHold& hold);

// Removes the work folder, undo first: only once the entries are in place.
// False when something stays; the next start tries again. `swapped`: after
// a swap, not after taking it back.
bool RemoveWorkFolder(const WorkPaths& paths, platform::FileHold& hold, bool swapped);

} // namespace restore

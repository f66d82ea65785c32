#pragma once
// The swap of a checked staged tree into the profiles folder: its plan, and
// carrying the plan out (roll forward) or back (roll back). Both look at
// what stands where before each step, so that either can run again from any
// point at which a killed program stopped, and either can follow the other.
// Each entry the swap replaces waits in undo until the last new one stands.

#include "restore/RestorePlaces.h"
#include "restore/RestorePlan.h"
#include "platform/FileOps.h"
#include "platform/Runner.h"

#include <optional>
#include <string>
#include <vector>

namespace restore {

// The steps that put the staged tree in place: a folder of the backup takes
// the place of one that exists whole when it holds a namesake of all that
// is in it, and is merged into it otherwise; anything else that stands in the way goes to
// undo first, and so does a stale database log beside a restored database.
// Modes come last. Throws platform::FileOpError.
Plan MakePlan(const Places& places);

// A folder the plan would change that this user may not: its name and owner.
struct ForeignFolder {
    std::filesystem::path folder;
    std::string owner;
};

// Before the first change: every entry the plan replaces can be moved, and
// every folder whose mode it changes can be changed, by this user. The first
// folder that cannot, or nothing. Throws platform::FileOpError.
std::optional<ForeignFolder> FindForeignFolder(const Places& places, const Plan& plan);

// Before the journal: for each link to a folder on another file system, a
// work folder beside that folder holding a copy of the link's staged
// entries. Each is named in the profiles' work folder before it is made, so
// that RemoveWorkFolder and a start after a kill find it. Throws
// platform::FileOpError.
void PrepareOutposts(const Places& places, const Plan& plan);
// The places of the outposts that the work folder names. Throws
// platform::FileOpError.
std::vector<Places> OutpostsOf(const Places& places);
// After the journal and before the first step: the undo folders, the
// profiles' own last, as the sign that entries may have moved. Throws
// platform::FileOpError.
void MakeUndoFolders(const Places& places, const Plan& plan);

// Throws platform::FileOpError. With a work, its percent follows the steps,
// and a stop asked for throws platform::WorkStopped before the next step.
void RollForward(const Places& places, const Plan& plan, platform::Work* work = nullptr);

// Moves every entry back, then gives folders their old modes. A mode that
// cannot be given back keeps no entry away from its place: the first such
// refusal is returned, once every other folder has had its mode back.
// Throws platform::FileOpError when an entry cannot go back.
[[nodiscard]] std::optional<platform::FileOpError> RollBack(const Places& places, const Plan& plan);

// Whether the tree stands as the plan says once it is finished, or once it
// is taken back: nothing of the backup still staged, or nothing of the
// user's still in undo.
bool IsSettled(const Places& places, const Plan& plan, bool finished);

// Without a journal to go by: every entry in undo goes back where it came
// from, and what of the backup stands in its place goes back to staging.
// What cannot be told apart stays. Throws platform::FileOpError when undo
// cannot be read.
void MoveBackByDisk(const Places& places);

// Marks the journal and rolls back; what RollBack returns.
[[nodiscard]] std::optional<platform::FileOpError> TakeBack(const Places& places, const Plan& plan);

// Marks the swap done in the journal, then removes the work folder. False
// when something of it stays; the next start then settles it. Never throws
// a FileOpError.
bool Commit(const Places& places, platform::FileHold& hold);

// Removes the work folder, undo first: only once the tree is settled.
// False when something stays; the next start tries again. `swapped`: after
// a swap, not after a taking back.
bool RemoveWorkFolder(const Places& places, platform::FileHold& hold, bool swapped);

} // namespace restore

#pragma once
// The swap of a checked staged tree into the profiles folder: its plan, and
// carrying the plan out (roll forward) or back (roll back). Both look at
// what stands where before each step, so that either can run again from any
// point at which a killed program stopped, and either can follow the other.
// Each entry the swap replaces waits in undo until the last new one stands.

#include "operations/RestorePlaces.h"
#include "operations/RestorePlan.h"
#include "platform/FileOps.h"

namespace operations::restore {

// The steps that put the staged tree in place: a folder of the backup is
// merged into one that exists; anything else that stands in the way goes to
// undo first, and so does a stale database log beside a restored database.
// Modes come last. Throws platform::FileOpError.
Plan MakePlan(const Places& places);

// Throw platform::FileOpError.
void RollForward(const Places& places, const Plan& plan);
void RollBack(const Places& places, const Plan& plan);

// Marks the journal and rolls back.
void TakeBack(const Places& places, const Plan& plan);

// Marks the swap done in the journal, then removes the work folder. False
// when something of it stays; the next start then settles it. Never throws
// a FileOpError.
bool Commit(const Places& places, platform::FileHold& hold);

// Removes the work folder. False when something stays; the next start tries
// again. `swapped`: after a swap, not after a taking back.
bool RemoveWorkFolder(const Places& places, platform::FileHold& hold, bool swapped);

} // namespace operations::restore

#pragma once
// The locks that show a run to be live (the restore's lock in its work
// folder, a pending file's record, the one-at-a-time lock) are held by
// every child the run starts as well. A child is ended with the program
// (ChildSetup on Linux, the job object on Windows), but for the moment it
// takes to die it could still write into the run's folders: holding the
// run's locks meanwhile, it keeps them looking live, and the next start
// waits for it (kLeftChildPatience) before it ends what the run left.
//  Linux:   the descriptor stays open across exec; an open file
//           description lock (OFD or flock) is then the child's as well.
//  Windows: the handle is inherited.

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace platform {

// From now on every child started gets `handle` too, until
// StopSharingWithChildren, which comes before the handle is closed.
void ShareWithChildren(std::intptr_t handle);
void StopSharingWithChildren(std::intptr_t handle) noexcept;
// The handles to hand to a child now, taken before it starts.
std::vector<std::intptr_t> SharedWithChildren();

// How long a start waits for a lock of an earlier run to be let go before
// it leaves that run's folder alone: the killed run's child dies within
// milliseconds, unless the system is stalled.
inline constexpr std::chrono::milliseconds kLeftChildPatience{3000};

// Calls `attempt` until it succeeds, at least once and not again past the
// deadline; whether it succeeded.
bool RetryUntil(std::chrono::steady_clock::time_point deadline,
                const std::function<bool()>& attempt);

} // namespace platform

#pragma once
// What every child the program starts does between fork and exec, for both
// ways of starting one (PlainRun's fork, the Qt window's QProcess): it is
// ended with SIGKILL when the program dies, however it dies
// (PR_SET_PDEATHSIG), and at once when the program died before that was
// set; and it keeps the run's locks (ChildrenHold.h) across exec.
// Everything is gathered before the fork: the child of a program with
// other threads may make only async-signal-safe calls.

#include <sys/types.h>
#include <vector>

namespace platform {

class ChildSetup {
public:
    // In the program, just before the fork.
    ChildSetup();

    // In the child, after the fork, before exec. Only async-signal-safe
    // calls; allocates nothing.
    void ApplyInChild() const noexcept;

private:
    pid_t parent_;
    std::vector<int> kept_; // descriptors that stay open across exec
};

} // namespace platform

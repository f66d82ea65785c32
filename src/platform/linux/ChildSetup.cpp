#include "platform/linux/ChildSetup.h"

#include "platform/ChildrenHold.h"

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace platform {

ChildSetup::ChildSetup() : parent_(::getpid()) {
    for (const std::intptr_t handle : SharedWithChildren())
        kept_.push_back(static_cast<int>(handle));
}

void ChildSetup::ApplyInChild() const noexcept {
    // Set for the thread that forked, which waits for this child.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Died before that was set: this child was handed to another parent,
    // and no signal comes any more.
    if (::getppid() != parent_)
        ::raise(SIGKILL);
    // Ignored signals stay ignored across exec; the program ignores SIGPIPE.
    ::signal(SIGPIPE, SIG_DFL);
    for (const int descriptor : kept_)
        ::fcntl(descriptor, F_SETFD, 0);
}

} // namespace platform

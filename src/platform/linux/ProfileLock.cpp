#include "platform/ProfileLock.h"

#include "platform/Paths.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform {

bool IsProfileLocked(const std::u16string& profileFolder) {
    const std::string path = (ToPath(profileFolder) / ".parentlock").string();
    // Non-blocking, so that a FIFO of that name cannot stall the window.
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (file < 0)
        return false;
    // Ask whether a write lock on the whole file could be had; any lock of
    // another process stands in its way. Locks of this process never do.
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 0;
    const bool locked = ::fcntl(file, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    ::close(file);
    return locked;
}

} // namespace platform

/*
 * Holds a lock on a file from a second process for as long as a HeldLock lives. On Linux the
 * constructor forks a child that takes the lock, reports over one pipe and then blocks on another;
 * closing that second pipe ends the child, and its lock with it.
 */
#include "HeldLock.h"

#include <stdexcept>
#include <string>

#ifdef _WIN32
#include "HeldByOtherProcess.h"
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace kit {

std::filesystem::path ProfileLockFile(const std::filesystem::path& profile) {
#ifdef _WIN32
    return profile / "parent.lock";
#else
    return profile / ".parentlock";
#endif
}

#ifdef _WIN32

struct HeldLock::Holder {
    explicit Holder(const std::filesystem::path& file) : held(u"lock", file.u16string()) {}
    HeldByOtherProcess held;
};

#else

struct HeldLock::Holder {
    explicit Holder(const std::filesystem::path& file) {
        // Made before the fork, since building a string may allocate memory, which the child must
        // not do.
        const std::string path = file.string();
        int ready[2], release[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        if (::pipe2(release, O_CLOEXEC) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            throw std::runtime_error("pipe failed");
        }
        pid = ::fork();
        if (pid == 0) {
            // Only async-signal-safe calls from here on. Keep no other
            // descriptor open, such as another holder's release pipe, which
            // would keep that holder waiting.
            for (int fd = 3; fd < 1024; ++fd)
                if (fd != ready[1] && fd != release[0])
                    ::close(fd);
            // The loop above also closed the child's own copy of release[1]; with that still open,
            // its read below would never see the end of the pipe.
            const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
            // Start and length stay zero, which covers the whole file, however far it grows.
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            // F_SETLK does not wait: if another process holds the lock, the answer is '0' at once.
            const char result = fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0 ? '1' : '0';
            (void)!::write(ready[1], &result, 1);
            char c;
            (void)!::read(release[0], &c, 1); // until the parent lets go
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        releaseEnd = release[1];
        char result = '0';
        const bool answered = pid > 0 && ::read(ready[0], &result, 1) == 1;
        ::close(ready[0]);
        if (!answered || result != '1') {
            // A constructor that throws runs no destructor, so the pipe and the child are cleared
            // up here.
            Release();
            throw std::runtime_error("the child could not lock " + path);
        }
    }
    ~Holder() { Release(); }

    void Release() {
        // The close must come before the wait, because the child exits only once its pipe ends.
        if (releaseEnd >= 0)
            ::close(releaseEnd);
        releaseEnd = -1;
        if (pid > 0)
            ::waitpid(pid, nullptr, 0);
        pid = -1;
    }

    pid_t pid = -1;
    int releaseEnd = -1;
};

#endif

HeldLock::HeldLock(const std::filesystem::path& file) : holder_(std::make_unique<Holder>(file)) {}

// Defined here because unique_ptr needs the complete Holder to delete it, and the header only
// declares it.
HeldLock::~HeldLock() = default;

} // namespace kit

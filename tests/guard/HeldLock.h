#pragma once
// A whole-file fcntl write lock on a file, held by a child process, the way
// a running Firefox holds its profile's .parentlock. A lock of the test's own
// process would be invisible to its own probe.

#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

class HeldLock {
public:
    explicit HeldLock(const std::filesystem::path& file) {
        const std::string path = file.string();
        int ready[2], release[2];
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only async-signal-safe calls from here on.
            // Keep no other descriptor open, such as another holder's
            // release pipe, which would keep that holder waiting.
            for (int fd = 3; fd < 1024; ++fd)
                if (fd != ready[1] && fd != release[0])
                    ::close(fd);
            const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            const char result = fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0 ? '1' : '0';
            (void)!::write(ready[1], &result, 1);
            char c;
            (void)!::read(release[0], &c, 1); // until the parent lets go
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char result = '0';
        const bool answered = pid_ > 0 && ::read(ready[0], &result, 1) == 1;
        ::close(ready[0]);
        if (!answered || result != '1') {
            Release();
            throw std::runtime_error("the child could not lock " + path);
        }
    }

    ~HeldLock() { Release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

private:
    void Release() {
        if (release_ >= 0)
            ::close(release_);
        release_ = -1;
        if (pid_ > 0)
            ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    pid_t pid_ = -1;
    int release_ = -1;
};

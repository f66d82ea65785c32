#include "platform/PlainFile.h"

#include "platform/FileOps.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

std::error_code LastError() {
    return {errno != 0 ? errno : EIO, std::generic_category()};
}

class Descriptor {
public:
    explicit Descriptor(int file) : file_(file) {}
    ~Descriptor() {
        if (file_ >= 0)
            ::close(file_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return file_; }
    // Closes it, with the system's error when what was written did not go through.
    std::error_code Close() {
        const int file = file_;
        file_ = -1;
        return ::close(file) == 0 ? std::error_code() : LastError();
    }

private:
    int file_;
};

// Only a regular file is opened: a device's open may do something of its
// own. Without waiting (O_NONBLOCK), for a name that turns into a FIFO
// between the look and the open; kept only when it is still a regular file.
// -1 with errno ENOENT when missing, ENXIO when not a regular file.
int OpenPlain(const std::filesystem::path& file) {
    struct stat kind {};
    if (::stat(file.c_str(), &kind) != 0)
        return -1;
    if (!S_ISREG(kind.st_mode)) {
        errno = ENXIO;
        return -1;
    }
    const int opened = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (opened < 0)
        return -1;
    if (::fstat(opened, &kind) != 0 || !S_ISREG(kind.st_mode)) {
        ::close(opened);
        errno = ENXIO;
        return -1;
    }
    ::posix_fadvise(opened, 0, 0, POSIX_FADV_SEQUENTIAL);
    return opened;
}

// What the kernel copies without passing the bytes through this process;
// false, having copied nothing, where it cannot between these two files.
bool CopyInKernel(int from, int to, const std::filesystem::path& source) {
    for (bool first = true;; first = false) {
        const ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
        if (copied > 0)
            continue;
        if (copied == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (first && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
                      errno == EPERM))
            return false;
        throw FileOpError::About("Cannot read file", source, LastError());
    }
}

void CopyThroughBuffer(int from, int to, const std::filesystem::path& source,
                       const std::filesystem::path& target) {
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t count = ::read(from, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            throw FileOpError::About("Cannot read file", source, LastError());
        if (count == 0)
            return;
        for (ssize_t done = 0; done < count;) {
            const ssize_t written = ::write(to, buffer.data() + done, count - done);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                throw FileOpError::About("Cannot write file", target, LastError());
            done += written;
        }
    }
}

} // namespace

PlainCopy CopyPlainFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    errno = 0;
    const Descriptor source(OpenPlain(from));
    if (source.get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return PlainCopy::Missing;
        if (errno == ENXIO)
            return PlainCopy::NotPlain;
        throw FileOpError::About("Cannot read file", from, LastError());
    }
    Descriptor target(
        ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0600));
    if (target.get() < 0)
        throw FileOpError::About("Cannot write file", to, LastError());
    if (!CopyInKernel(source.get(), target.get(), from))
        CopyThroughBuffer(source.get(), target.get(), from, to);
    if (const std::error_code error = target.Close())
        throw FileOpError::About("Cannot write file", to, error);
    return PlainCopy::Copied;
}

std::optional<std::string> PlainFileStart(const std::filesystem::path& file, std::size_t count) {
    const Descriptor opened(OpenPlain(file));
    if (opened.get() < 0)
        return std::nullopt;
    std::string bytes(count, '\0');
    std::size_t done = 0;
    while (done < count) {
        const ssize_t read = ::read(opened.get(), bytes.data() + done, count - done);
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            return std::nullopt;
        if (read == 0)
            break;
        done += static_cast<std::size_t>(read);
    }
    bytes.resize(done);
    return bytes;
}

} // namespace platform

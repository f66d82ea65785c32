/*
 * Reads files through Win32 handles, either copying one whole to another path or returning its
 * first bytes. Both ways in open the source through OpenPlain, which passes on only files on a
 * disk, and keep it in a Handle that closes it on each way out, a throw included. The copy sorts a
 * failed open by the thread's last error: a missing or non-disk source becomes a result, the rest
 * is thrown. The start reader gives nothing for a failed open or read.
 */
#include "platform/PlainFile.h"

#include "platform/FileOps.h"
#include "platform/Paths.h"

#include <vector>
#include <windows.h>

namespace platform {

namespace {

std::error_code LastError() {
    return {static_cast<int>(::GetLastError()), std::system_category()};
}

// Sole owner of one file handle. Copying is deleted because two owners would close the same handle
// twice. The empty value is INVALID_HANDLE_VALUE, not null, since that is what CreateFileW gives
// on failure.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (handle_ != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }
    bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

bool IsMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Shared for every access, as Firefox and SQLite share their files. A
// name that is a device (a console, a pipe) is opened without reading from
// it, and only a file on a disk is kept. INVALID_HANDLE_VALUE with the last
// error ERROR_BAD_FILE_TYPE when it is not one.
HANDLE OpenPlain(const std::filesystem::path& file) {
    const HANDLE opened =
        ::CreateFileW(LongForm(file.native()).c_str(), GENERIC_READ,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (opened == INVALID_HANDLE_VALUE)
        return opened;
    // The handle is closed before the last error is set, so that closing cannot overwrite the code
    // CopyPlainFile looks for.
    if (::GetFileType(opened) != FILE_TYPE_DISK) {
        ::CloseHandle(opened);
        ::SetLastError(ERROR_BAD_FILE_TYPE);
        return INVALID_HANDLE_VALUE;
    }
    return opened;
}

} // namespace

PlainCopy CopyPlainFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    const Handle source(OpenPlain(from));
    if (!source.Valid()) {
        const DWORD error = ::GetLastError();
        if (IsMissing(error))
            return PlainCopy::Missing;
        if (error == ERROR_BAD_FILE_TYPE)
            return PlainCopy::NotPlain;
        throw FileOpError::About("Cannot read file", from, LastError());
    }
    // Opened only once the source is known to be good, because CREATE_ALWAYS empties a file
    // already there. Share mode 0 keeps others from opening the target while it fills.
    Handle target(::CreateFileW(LongForm(to.native()).c_str(), GENERIC_WRITE, 0, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!target.Valid())
        throw FileOpError::About("Cannot write file", to, LastError());
    std::vector<char> buffer(1 << 20);
    for (;;) {
        DWORD count = 0;
        if (!::ReadFile(source.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &count,
                        nullptr))
            throw FileOpError::About("Cannot read file", from, LastError());
        // A read that succeeds with no bytes is the end of the file, so an empty source gives an
        // empty target.
        if (count == 0)
            break;
        // A write may take fewer bytes than asked, so the rest is offered again from where it
        // stopped. Zero bytes written counts as a failure, or this loop would never end.
        for (DWORD done = 0; done < count;) {
            DWORD written = 0;
            if (!::WriteFile(target.get(), buffer.data() + done, count - done, &written, nullptr) ||
                written == 0)
                throw FileOpError::About("Cannot write file", to, LastError());
            done += written;
        }
    }
    return PlainCopy::Copied;
}

std::optional<std::string> PlainFileStart(const std::filesystem::path& file, std::size_t count) {
    const Handle opened(OpenPlain(file));
    if (!opened.Valid())
        return std::nullopt;
    // Sized for the full request and cut at the end: asked for 16 bytes of a 10-byte file, the
    // first read gives 10, the next 0, and the string shrinks to 10.
    std::string bytes(count, '\0');
    std::size_t done = 0;
    while (done < count) {
        DWORD read = 0;
        if (!::ReadFile(opened.get(), bytes.data() + done, static_cast<DWORD>(count - done), &read,
                        nullptr))
            return std::nullopt;
        if (read == 0)
            break;
        done += read;
    }
    bytes.resize(done);
    return bytes;
}

} // namespace platform

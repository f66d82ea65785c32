#include "archiver/FileSize.h"

#include "platform/FileError.h"
#include "platform/Paths.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace archiver {

namespace {

std::string Utf8(const std::u16string& text) {
    const std::u8string utf8 = platform::ToPath(text).u8string();
    return std::string(utf8.begin(), utf8.end());
}

std::string Reason(int error) {
    return error ? std::strerror(error) : "Unknown error";
}

} // namespace

std::uint64_t FileSizeOf(const std::u16string& fileName) {
    errno = 0;
    std::ifstream file(platform::ToPath(fileName), std::ios::binary);
    if (!file.is_open())
        throw platform::FileError("Cannot open file \"" + Utf8(fileName) + "\". " + Reason(errno));
    errno = 0;
    const std::streamoff size = file.rdbuf()->pubseekoff(0, std::ios::end, std::ios::in);
    if (size < 0)
        throw platform::FileError("Cannot take the size of file \"" + Utf8(fileName) + "\". " +
                                  Reason(errno));
    return static_cast<std::uint64_t>(size);
}

} // namespace archiver

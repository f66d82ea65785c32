/*
 * Measures a file by opening it and seeking to its end, so a file that cannot be read is an error
 * here too.
 */
#include "archiver/FileSize.h"

#include "platform/FileOpError.h"
#include "platform/Paths.h"

#include <cerrno>
#include <fstream>

namespace archiver {

std::uint64_t FileSizeOf(const std::u16string& fileName) {
    // A successful call need not clear errno, so a code left from earlier work could otherwise be
    // reported.
    errno = 0;
    std::ifstream file(platform::ToPath(fileName), std::ios::binary);
    if (!file.is_open())
        throw platform::FileOpError::About("Cannot open file", platform::ToPath(fileName), errno);
    errno = 0;
    const std::streamoff size = file.rdbuf()->pubseekoff(0, std::ios::end, std::ios::in);
    // Checked before the cast, which would turn -1 into a huge size.
    if (size < 0)
        throw platform::FileOpError::About("Cannot take the size of file",
                                           platform::ToPath(fileName), errno);
    return static_cast<std::uint64_t>(size);
}

} // namespace archiver

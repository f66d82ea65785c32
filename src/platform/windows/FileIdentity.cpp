/*
 * Names a regular file by its volume serial number and file index, so that two paths to the same
 * file, such as hard links, give equal strings. Folders, links and files that cannot be opened or
 * queried give nullopt.
 */
#include "platform/FileIdentity.h"

#include "platform/Paths.h"

#include <windows.h>

namespace platform {

std::optional<std::string> OwnFileIdentity(const std::filesystem::path& file) {
    // Opens a link itself rather than its target, so the attribute check below can reject it.
    const HANDLE handle =
        ::CreateFileW(LongForm(file.native()).c_str(), FILE_READ_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = ::GetFileInformationByHandle(handle, &information) != 0;
    ::CloseHandle(handle);
    if (!known || (information.dwFileAttributes &
                   (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
        return std::nullopt;
    // High 1 and low 2 make 4294967298.
    const unsigned long long index =
        (static_cast<unsigned long long>(information.nFileIndexHigh) << 32) |
        information.nFileIndexLow;
    return std::to_string(information.dwVolumeSerialNumber) + ":" + std::to_string(index);
}

} // namespace platform

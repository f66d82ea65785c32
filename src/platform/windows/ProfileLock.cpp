#include "platform/ProfileLock.h"

#include "platform/Paths.h"

#include <windows.h>

namespace platform {

bool IsProfileLocked(const std::u16string& profileFolder) {
    const std::u16string path = profileFolder + u"\\parent.lock";
    // Firefox keeps parent.lock open with no sharing for as long as it runs,
    // so only then does a reading open fail for lack of sharing.
    const HANDLE file =
        CreateFileW(LongForm(std::wstring(path.begin(), path.end())).c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(file);
    return false;
}

} // namespace platform

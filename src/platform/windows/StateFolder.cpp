/*
 * Gives the program's folder under the user's local application data, or an empty path when that
 * location is unknown.
 */
#include "platform/StateFolder.h"

#include "platform/Locations.h"
#include "platform/Paths.h"

#include <shlobj.h>

namespace platform {

std::filesystem::path StateFolder() {
    const std::u16string local = GetSpecialFolderPath(CSIDL_LOCAL_APPDATA);
    if (local.empty())
        return {};
    return ToPath(local) / L"Corvane Tool";
}

} // namespace platform

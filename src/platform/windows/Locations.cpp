/*
 * Asks Windows where the running program and the user's Firefox profiles lie, and returns the
 * paths as UTF-16 text.
 */
#include "platform/Locations.h"

#include <windows.h>
// After windows.h, on which it builds.
#include <shlobj.h>

namespace platform {

std::u16string ExecutablePath() {
    wchar_t buffer[261] = {};
    // A null module means the running program's own executable.
    const DWORD length = GetModuleFileNameW(nullptr, buffer, 261);
    return std::u16string(reinterpret_cast<const char16_t*>(buffer), length);
}

std::u16string GetSpecialFolderPath(int folder) {
    wchar_t buffer[262] = {};
    if (FAILED(SHGetFolderPathW(nullptr, folder, nullptr, SHGFP_TYPE_CURRENT, buffer)))
        return {};
    const auto* text = reinterpret_cast<const char16_t*>(buffer);
    // The buffer is zeroed and the path ends at its first null, so the unused rest is left out.
    return std::u16string(text, std::char_traits<char16_t>::length(text)).substr(0, 261);
}

std::u16string ProfilesFolder() {
    return GetSpecialFolderPath(CSIDL_APPDATA) + u"\\Mozilla\\Firefox\\Profiles";
}

std::vector<std::u16string> ProfilesFolderCandidates() {
    return {ProfilesFolder()};
}

} // namespace platform

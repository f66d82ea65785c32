/*
 * Lists the usual places of a Firefox installation on Linux, system-wide ones and the user's own
 * Flatpak, without checking that they exist.
 */
#include "platform/FirefoxInstalls.h"

#include "platform/Paths.h"

#include <cstdlib>
#include <filesystem>

namespace platform {

std::vector<std::u16string> FirefoxInstallFolders() {
    const char* home = std::getenv("HOME");
    // Without HOME this path starts at /.local.
    const std::u16string userFlatpak =
        (home ? FromPath(std::filesystem::path(home)) : std::u16string()) +
        u"/.local/share/flatpak/app/org.mozilla.firefox/current/active/files/lib/firefox";
    return {
        u"/usr/lib/firefox-esr",
        u"/usr/lib/firefox",
        u"/usr/lib64/firefox",
        u"/opt/firefox",
        u"/snap/firefox/current/usr/lib/firefox",
        u"/var/lib/flatpak/app/org.mozilla.firefox/current/active/files/lib/firefox",
        userFlatpak,
    };
}

std::vector<std::string> RegisteredFirefoxVersions() {
    // Linux has no registry to ask, so the list is empty.
    return {};
}

} // namespace platform

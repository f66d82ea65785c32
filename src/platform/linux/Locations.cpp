#include "platform/Locations.h"

#include "platform/Paths.h"

#include <array>
#include <cstdlib>
#include <filesystem>

namespace platform {

std::u16string ExecutablePath() {
    std::error_code ec;
    return FromPath(std::filesystem::read_symlink("/proc/self/exe", ec));
}

namespace {
std::u16string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? FromPath(std::filesystem::path(value)) : std::u16string();
}
} // namespace

std::u16string ProfilesFolder() {
    // An unset or empty HOME gives an empty home part, as a failing shell call would.
    const std::u16string home = Environment("HOME");
    std::u16string config = Environment("XDG_CONFIG_HOME");
    if (config.empty())
        config = home + u"/.config";

    const std::u16string xdg = config + u"/mozilla/firefox";
    const std::array candidates{
        home + u"/.mozilla/firefox", // Firefox keeps using its old place while it exists
        xdg,
        home + u"/snap/firefox/common/.mozilla/firefox",
        home + u"/.var/app/org.mozilla.firefox/.mozilla/firefox",
    };
    for (const auto& folder : candidates)
        if (FolderExists(folder))
            return folder;
    return xdg;
}

} // namespace platform

#include "platform/Locations.h"

#include "platform/Paths.h"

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

// An unset or empty HOME gives an empty home part, as a failing shell call would.
std::u16string Home() {
    return Environment("HOME");
}

std::u16string XdgProfilesFolder() {
    std::u16string config = Environment("XDG_CONFIG_HOME");
    if (config.empty())
        config = Home() + u"/.config";
    return config + u"/mozilla/firefox";
}

} // namespace

std::vector<std::u16string> ProfilesFolderCandidates() {
    const std::u16string home = Home();
    return {
        home + u"/.mozilla/firefox", // Firefox keeps using its old place while it exists
        XdgProfilesFolder(),
        home + u"/snap/firefox/common/.mozilla/firefox",
        home + u"/.var/app/org.mozilla.firefox/.mozilla/firefox",
        // A sandbox sets XDG_CONFIG_HOME to a folder of its own.
        home + u"/.var/app/org.mozilla.firefox/config/mozilla/firefox",
        home + u"/snap/firefox/common/.config/mozilla/firefox",
    };
}

std::u16string ProfilesFolder() {
    const std::vector<std::u16string> candidates = ProfilesFolderCandidates();
    for (std::size_t i = 0; i < 4; ++i)
        if (FolderExists(candidates[i]))
            return candidates[i];
    return candidates[1];
}

} // namespace platform

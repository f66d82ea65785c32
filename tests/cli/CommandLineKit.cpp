/*
 * Lets the command line's tests find the built tool and a usable profile, and compare UTF-16 texts
 * with its output.
 */
#include "CommandLineKit.h"

#include "platform/Utf8.h"

#include <stdexcept>

namespace kit {

namespace fs = std::filesystem;

fs::path Program() {
    return BuiltProgramFolder() / "corvane-tool";
}

fs::path AProfile(const Sandbox& sandbox) {
    // Directory order is unspecified, so with several profiles any may be returned.
    for (const fs::directory_entry& entry : fs::directory_iterator(sandbox.profiles))
        if (fs::exists(entry.path() / "prefs.js"))
            return entry.path();
    throw std::runtime_error("the fixture has no profile");
}

std::string Utf8(const std::u16string& text) {
    return platform::EncodeUtf8(text);
}

} // namespace kit

#include "platform/StateFolder.h"

#include <cstdlib>

namespace platform {

std::filesystem::path StateFolder() {
    // A relative XDG_STATE_HOME is invalid, and ignored as the rules say.
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/')
        return std::filesystem::path(state) / "corvane-tool";
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/')
        return {};
    return std::filesystem::path(home) / ".local" / "state" / "corvane-tool";
}

} // namespace platform

#pragma once
// The program's own folder for what must outlive a run, such as the record
// of a folder that a killed run would leave: on Linux
// $XDG_STATE_HOME/corvane-tool (by default ~/.local/state/corvane-tool), on
// Windows %LOCALAPPDATA%\Corvane Tool.

#include <filesystem>

namespace platform {

// Whether it exists or not; empty when there is no home to put it in.
std::filesystem::path StateFolder();

} // namespace platform

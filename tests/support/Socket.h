#pragma once
// A unix socket file: it exists and is no folder, yet opening it fails, for
// root too, whom permissions would not stop. A real failure of the file layer.

#ifndef _WIN32

#include <filesystem>

namespace kit {

// False when the socket cannot be made (a name too long for a socket, say).
[[nodiscard]] bool MakeSocket(const std::filesystem::path& path);

} // namespace kit

#endif

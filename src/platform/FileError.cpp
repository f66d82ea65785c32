/*
 * Builds an error's message from the caller's words, the quoted path in UTF-8 and the system's
 * reason.
 */
#include "FileError.h"

#include "Paths.h"
#include "Utf8.h"

#include <cstring>

namespace platform {

FileError FileError::About(const char* what, const std::u16string& path, int error) {
#ifdef _WIN32
    // Without the extended-length prefix, as the user knows the path.
    const std::string shown = EncodeUtf8(ShownPath(path));
    const std::u8string name(shown.begin(), shown.end());
#else
    const std::u8string name = ToPath(path).u8string();
#endif
    // Zero stands for no known reason; strerror(0) would give text such as "Success" instead.
    const std::string reason = error ? std::strerror(error) : "Unknown error";
    return FileError(std::string(what) + " \"" + std::string(name.begin(), name.end()) + "\". " +
                     reason + ".");
}

} // namespace platform

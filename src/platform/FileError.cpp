#include "FileError.h"

#include "Paths.h"

#include <cstring>

namespace platform {

FileError FileError::About(const char* what, const std::u16string& path, int error) {
    const std::u8string name = ToPath(path).u8string();
    const std::string reason = error ? std::strerror(error) : "Unknown error";
    return FileError(std::string(what) + " \"" + std::string(name.begin(), name.end()) + "\". " +
                     reason + ".");
}

} // namespace platform

#pragma once

#include <stdexcept>
#include <string>

namespace platform {

// An error of the file layer: a file that cannot be opened, read or sized.
// what() is the description shown to the user, in UTF-8.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;

    // `what` "path". The system's reason for `error` (an errno value).
    static FileError About(const char* what, const std::u16string& path, int error);
};

} // namespace platform

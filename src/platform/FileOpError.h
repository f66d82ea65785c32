#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace platform {

// The one error of the file layer: a file or folder that cannot be opened,
// read, sized, written, moved or removed. what() is its description, in
// UTF-8; Code() the system's error, so that a caller can tell a full disk or
// a refused permission from other faults (empty when none is known).
class FileOpError : public std::runtime_error {
public:
    FileOpError(const std::string& description, std::error_code code)
        : std::runtime_error(description), code_(code) {}
    const std::error_code& Code() const noexcept { return code_; }

    // `what` "path". The system's reason.
    static FileOpError About(std::string_view what, const std::filesystem::path& path,
                             std::error_code code);
    // The same for an errno value (0: the reason is not known).
    static FileOpError About(std::string_view what, const std::filesystem::path& path, int error);

    // A name for messages, in UTF-8; never throws, whatever bytes it holds.
    static std::string DisplayName(const std::filesystem::path& path);

private:
    std::error_code code_;
};

} // namespace platform

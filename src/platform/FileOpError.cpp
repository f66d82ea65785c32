/*
 * Turns a failed file operation into a readable sentence that also carries its error code; nonzero
 * errno values are converted first and take the same way.
 */
#include "platform/FileOpError.h"

namespace platform {

FileOpError FileOpError::About(std::string_view what, const std::filesystem::path& path,
                               std::error_code code) {
    return FileOpError(
        std::string(what) + " \"" + DisplayName(path) + "\". " + code.message() + ".", code);
}

FileOpError FileOpError::About(std::string_view what, const std::filesystem::path& path,
                               int error) {
    if (error == 0)
        return FileOpError(std::string(what) + " \"" + DisplayName(path) + "\". Unknown error.",
                           {});
    // errno values belong to the generic category; on Windows the system category would read them
    // as Win32 codes.
    return About(what, path, std::error_code(error, std::generic_category()));
}

} // namespace platform

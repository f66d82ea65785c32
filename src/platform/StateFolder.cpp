/*
 * Makes a folder with its missing parents and remembers which were missing, so that they can be
 * taken away again. The list runs innermost first, and RemoveMadeFolders relies on that order: a
 * parent can be empty only once its child is gone.
 */
#include "platform/StateFolder.h"

#include "platform/FileOps.h"

namespace platform {

std::vector<std::filesystem::path> MakeFolders(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> made;
    std::error_code ignored;
    // With only /a there, /a/b/c lists /a/b/c, then /a/b; the root ends the walk.
    for (std::filesystem::path missing = folder;
         missing.has_relative_path() && !std::filesystem::exists(missing, ignored);
         missing = missing.parent_path())
        made.push_back(missing);
    std::filesystem::create_directories(folder, ignored);
    return made;
}

std::vector<std::filesystem::path> MakeFoldersOrThrow(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> made = MakeFolders(folder);
    std::error_code error;
    if (std::filesystem::is_directory(folder, error))
        return made;
    // Once more, for the system's reason.
    std::filesystem::create_directories(folder, error);
    std::error_code ignored;
    if (!error && std::filesystem::is_directory(folder, ignored))
        return made; // made by someone else meanwhile
    if (!error)
        error = std::make_error_code(std::errc::not_a_directory);
    // Parents made before the failure are removed again, so that the throw leaves no empty
    // folders.
    RemoveMadeFolders(made);
    throw FileOpError::About("Cannot create folder", folder, error);
}

void RemoveMadeFolders(const std::vector<std::filesystem::path>& made) noexcept {
    for (const std::filesystem::path& folder : made) {
        std::error_code ignored;
        // remove would also delete a file or a link that now has the name, so only a real folder
        // gets that far.
        if (std::filesystem::is_directory(std::filesystem::symlink_status(folder, ignored)))
            std::filesystem::remove(folder, ignored); // only when empty
    }
}

} // namespace platform

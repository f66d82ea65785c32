/*
 * Converts between UTF-16 paths and the file system's form, and looks names up without reporting
 * errors: the caller gets false, or the name as far as it could be followed. The three existence
 * checks follow links through the system, while FinalTargetOf walks them itself, so that it can
 * also name a target that does not exist yet.
 */
#include "Paths.h"

#include "Utf8.h"

namespace platform {

// Windows: windows/LongPaths.cpp.
#ifndef _WIN32
// Names are bytes here, not always UTF-8: the bytes that are not survive.
std::filesystem::path ToPath(const std::u16string& text) {
    return std::filesystem::path(EncodeUtf8(text, BrokenUnits::Keep));
}

std::u16string FromPath(const std::filesystem::path& path) {
    return DecodeUtf8(path.native(), BrokenUnits::Keep);
}

std::u16string ShownPath(const std::u16string& text) {
    return text;
}
#endif

std::u16string FolderPartOf(const std::u16string& fullPath) {
#ifdef _WIN32
    const auto cut = fullPath.find_last_of(u"\\/:"); // Windows takes "/" as a separator too
#else
    const auto cut = fullPath.find_last_of(u'/');
#endif
    // The separator stays: "/a/b" gives "/a/", and a bare "b" gives an empty text.
    return cut == std::u16string::npos ? std::u16string() : fullPath.substr(0, cut + 1);
}

std::u16string FinalTargetOf(const std::u16string& name) {
    namespace fs = std::filesystem;
    constexpr int kMostLinks = 40; // as Linux follows in one path
    std::error_code error;
    fs::path path = fs::absolute(ToPath(name), error);
    if (error)
        return name;
    for (int links = 0; links < kMostLinks; ++links) {
        // A missing name is no link either, so a link that points nowhere yet ends here with its
        // target.
        if (!fs::is_symlink(fs::symlink_status(path, error)))
            break;
        const fs::path target = fs::read_symlink(path, error);
        if (error || target.empty())
            break;
        // From "/a/link", the target "../b/x" gives "/a/../b/x"; the dots are left for the system
        // to resolve.
        path = path.parent_path() / target; // an absolute target replaces it all
    }
    return FromPath(path);
}

bool FolderExists(const std::u16string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(ToPath(path), ec);
}

bool FileExists(const std::u16string& path) {
    std::error_code ec;
    if (path.empty())
        return false;
    const auto status = std::filesystem::status(ToPath(path), ec);
    // A fifo or a device counts as a file here; NonRegularFileExists tells them apart.
    return std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

bool NonRegularFileExists(const std::u16string& path) {
    std::error_code ec;
    if (path.empty())
        return false;
    const auto status = std::filesystem::status(ToPath(path), ec);
    return std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
}

} // namespace platform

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
    return cut == std::u16string::npos ? std::u16string() : fullPath.substr(0, cut + 1);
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

#pragma once
// Paths as the program keeps them: UTF-16 text, converted to the file
// system's own form only at the moment a file is touched.

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

#ifdef _WIN32
inline constexpr char16_t kSeparator = u'\\';
#else
inline constexpr char16_t kSeparator = u'/';
#endif

// FromPath and ShownPath give the form a user knows: on Windows without the
// extended-length prefix ("\\?\") that a long path gets for the system.
std::filesystem::path ToPath(const std::u16string& text);
std::u16string FromPath(const std::filesystem::path& path);
std::u16string ShownPath(const std::u16string& text);

#ifdef _WIN32
// The form of a full path the system takes at any length: extended-length
// where it is too long for the old limit, else as it is.
std::wstring LongForm(std::wstring_view path);
#endif

// The folder part of a file's full path, up to and including its last
// separator (on Windows also a drive colon): "C:\Tools\app.exe" gives "C:\Tools\".
std::u16string FolderPartOf(const std::u16string& fullPath);

// The full path that a file written under `name` takes: a link followed to
// its final target (a link that points nowhere yet too), a relative target
// taken from the link's folder. After 40 links in a row it gives up, with a
// name that is still a link. Never throws.
std::u16string FinalTargetOf(const std::u16string& name);

// A folder of that name exists. Never throws.
bool FolderExists(const std::u16string& path);
// A file of that name exists; a folder of that name does not count. Never throws.
bool FileExists(const std::u16string& path);
// Something exists under that name (links followed) that is not a regular
// file: a folder, a fifo, a device, a socket. Never throws.
bool NonRegularFileExists(const std::u16string& path);

} // namespace platform

#pragma once
// Whether the archiver is installed beside the program.

#include <string>

namespace archiver {

#ifdef _WIN32
inline constexpr char16_t kArchiverName[] = u"7z.exe";
inline constexpr char16_t kArchiverLibraryName[] = u"7z.dll";
#else
inline constexpr char16_t kArchiverName[] = u"7z";
inline constexpr char16_t kArchiverLibraryName[] = u"7z.so";
#endif

// True when the program folder holds the archiver and its library and the
// archiver passes the byte probe. Every test runs every time.
bool CheckInstallation(const std::u16string& appPath);

} // namespace archiver

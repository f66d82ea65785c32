#pragma once
// std::filesystem's changes to a single entry, on a path of any length: on
// Windows in the extended-length form, which libstdc++'s own calls (plain
// paths) never use, so that a tree deeper than the old limit of 260
// characters is made, copied, set and removed whatever the system's
// long-path setting; on Linux std::filesystem's own. As std::filesystem's
// overloads with an error code: the system's error, or cleared. None passes
// a failure point: callers that must be failable pass one first.

#include <filesystem>
#include <system_error>

namespace platform {

// A file, a link (not what it points to) or an empty folder. False when
// nothing was there, or on an error.
bool RemoveEntry(const std::filesystem::path& path, std::error_code& error) noexcept;

// False when a folder stands there already (no error); anything else there
// is an error.
bool MakeFolder(const std::filesystem::path& folder, std::error_code& error);
// With the parents that are missing.
void MakeFolders(const std::filesystem::path& folder, std::error_code& error);

// The bytes of a file into a new one; never replaces what stands at `to`.
void CopyFileBytes(const std::filesystem::path& from, const std::filesystem::path& to,
                   std::error_code& error);

void SetWriteTime(const std::filesystem::path& path, std::filesystem::file_time_type time,
                  std::error_code& error);
// Replaces the mode (on Windows: read-only without the owner's write).
void SetPermissions(const std::filesystem::path& path, std::filesystem::perms mode,
                    std::error_code& error);

} // namespace platform

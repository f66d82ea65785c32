#pragma once
// The restore's own looks at the disk and the changes it makes there with
// std::filesystem, links never followed. Each change passes
// platform::FailurePoint first, like those of platform/FileOps.h.

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace restore {

// The type of what stands at the path. Throws platform::FileOpError.
std::filesystem::file_type TypeOf(const std::filesystem::path& path);
bool Exists(const std::filesystem::path& path);
std::filesystem::perms ModeOf(const std::filesystem::path& path);
// The names in the folder, sorted. Throws platform::FileOpError.
std::vector<std::filesystem::path> SortedNames(const std::filesystem::path& folder);

// A small file's bytes. Throws platform::FileOpError.
std::string ReadWholeFile(const std::filesystem::path& file);

// Throw platform::FileOpError.
void SetMode(const std::filesystem::path& folder, std::filesystem::perms mode);
void CreateFolders(const std::filesystem::path& folder);
// Copies a tree to a new name, across file systems: files with their bytes,
// mode and time, links as links, folders with their mode and time.
void CopyTree(const std::filesystem::path& from, const std::filesystem::path& to);

// As std::filesystem::remove: a file, a link or an empty folder; false when
// nothing was there or on an error.
bool Remove(const std::filesystem::path& path, std::error_code& error) noexcept;
// Best effort, with all it holds: false when something stays.
bool RemoveAll(const std::filesystem::path& path) noexcept;

} // namespace restore

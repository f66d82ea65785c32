#pragma once
// Which file a name stands for, so that a file recorded once is known again
// only while it is that same file: not a file made anew under its name, nor
// someone else's.

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// The file's identity on its file system (Linux: device and inode number;
// Windows: volume serial and file index, which NTFS never gives two files
// in turn), as text for a record. Nothing when the name is not a regular
// file (a link is not followed) or, on Linux, the user does not own it.
std::optional<std::string> OwnFileIdentity(const std::filesystem::path& file);

} // namespace platform

#pragma once
// Reading files that another program holds and changes (a running
// Firefox's profile), without ever waiting on one and without changing
// any: only a regular file is read. A FIFO, a device or a socket under the
// name is found out without blocking (on Linux, opening a FIFO to read
// waits for a writer, and reading one or a device may never end) and is
// left alone.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

enum class PlainCopy {
    Copied,
    Missing,  // nothing has the name (any more)
    NotPlain, // a FIFO, a device, a socket or a folder: not read
};

// Copies the regular file `from`, as it is while it is read, into a new
// file `to`, replacing one of that name. Throws FileOpError when it cannot
// be read or written.
PlainCopy CopyPlainFile(const std::filesystem::path& from, const std::filesystem::path& to);

// The first `count` bytes of a regular file, or all of a shorter one;
// nothing when it is missing, not a regular file or cannot be read.
std::optional<std::string> PlainFileStart(const std::filesystem::path& file, std::size_t count);

} // namespace platform

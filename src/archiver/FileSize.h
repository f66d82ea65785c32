#pragma once

#include <cstdint>
#include <string>

namespace archiver {

// Opens the named file for reading, takes its size and closes it again.
// Throws platform::FileOpError when the file cannot be opened or sized.
std::uint64_t FileSizeOf(const std::u16string& fileName);

} // namespace archiver

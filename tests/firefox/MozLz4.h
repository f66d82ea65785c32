#pragma once
// Firefox's compressed JSON files (.jsonlz4, .mozlz4, .baklz4): the magic
// "mozLz40\0", the size of the content as 4 bytes, then one LZ4 block.

#include <optional>
#include <string>

namespace kit {

// The content, or nothing when the bytes are not such a file.
std::optional<std::string> MozLz4Content(const std::string& bytes);

} // namespace kit

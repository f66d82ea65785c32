#pragma once
// Firefox's compressed JSON files (sessionstore.jsonlz4 and its backups):
// the magic "mozLz40\0", the content's size as 4 bytes (little-endian), then
// one LZ4 block.

#include <optional>
#include <string>
#include <string_view>

namespace firefox {

// The content; nothing when the bytes are not such a file, or are damaged.
std::optional<std::string> ReadMozLz4(std::string_view bytes);

// The file for `content`. Its block holds the content as it is, which LZ4
// allows and Firefox reads; the archive compresses it.
std::string WriteMozLz4(std::string_view content);

} // namespace firefox

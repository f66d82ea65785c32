#pragma once
// The installation probe: the delivered 7z has four known byte values at
// four fixed places of its second 4096-byte block. The build reads the
// values from the 7z it copies into the program folder (ArchiverBytes.h,
// generated), so they always describe the archiver delivered with it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace archiver {

inline constexpr std::size_t kProbeBlockOffset = 4096;
inline constexpr std::size_t kProbeBlockSize = 4096;

// Positions within the block, chosen where this 7z build has distinctive
// bytes: a dynamic-symbol name offset and three relocation entries.
// cmake/Archiver.cmake reads this line to generate the expected values.
inline constexpr std::array<std::size_t, 4> kProbePositions{16, 2601, 3416, 4017};

using ProbeBytes = std::array<std::uint8_t, 4>;

// True when the file's probe block holds the expected bytes at the four
// positions. A file that cannot be opened or read, or is shorter than
// 8192 bytes, gives false; nothing is thrown.
bool MatchArchiverBytes(const std::u16string& fileName, const ProbeBytes& expected) noexcept;

} // namespace archiver

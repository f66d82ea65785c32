/*
 * Recognises the delivered archiver by reading one block of the file and comparing four of its
 * bytes with the expected ones.
 */
#include "archiver/ByteProbe.h"

#include "platform/Paths.h"

#include <fstream>

namespace archiver {

bool MatchArchiverBytes(const std::u16string& fileName, const ProbeBytes& expected) noexcept {
    try {
        std::array<char, kProbeBlockSize> block{};
        std::ifstream file(platform::ToPath(fileName), std::ios::binary);
        if (!file.is_open())
            return false;
        if (!file.seekg(static_cast<std::streamoff>(kProbeBlockOffset)))
            return false;
        file.read(block.data(), block.size());
        // Seeking past a file's end can succeed, so the count read is what shows that the file is
        // too short.
        if (file.gcount() != static_cast<std::streamsize>(block.size()))
            return false;
        // The cast matters where char is signed: a byte of 0x90 would otherwise compare as -112.
        for (std::size_t i = 0; i < kProbePositions.size(); ++i)
            if (static_cast<std::uint8_t>(block[kProbePositions[i]]) != expected[i])
                return false;
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace archiver

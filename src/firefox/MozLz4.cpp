/*
 * Unpacks the header and LZ4 block of a mozLz4 file into its content, and packs content into such
 * a file. Reading walks the block sequence by sequence, literals first and then a match copied out
 * of the output so far, and gives up at the first length or offset that leaves the input or the
 * announced size. Writing makes a single sequence of literals, so it needs no search for matches.
 */
#include "firefox/MozLz4.h"

#include <cstdint>

namespace firefox {

namespace {

// The length is given because the literal holds a NUL, where a string_view made from the pointer
// alone would end.
constexpr std::string_view kMagic("mozLz40\0", 8);
// Larger contents are no session a Firefox wrote.
constexpr std::size_t kLargest = std::size_t(1) << 30;

// LZ4's lengths: 15 in the token means that bytes follow, each adding up to
// 255, the last less than 255.
bool ReadLength(std::string_view in, std::size_t& at, std::size_t& length) {
    if (length != 15)
        return true;
    for (;;) {
        if (at >= in.size() || length > kLargest)
            return false;
        const auto more = static_cast<unsigned char>(in[at++]);
        length += more;
        if (more != 255)
            return true;
    }
}

// Needs a length of at least 15, since the subtraction would wrap below that. A length of 300
// leaves 285 and is written as 255 and 30; one of exactly 15 still needs a 0 byte.
void WriteLength(std::string& out, std::size_t length) {
    for (length -= 15; length >= 255; length -= 255)
        out += static_cast<char>(255);
    out += static_cast<char>(length);
}

} // namespace

std::optional<std::string> ReadMozLz4(std::string_view bytes) {
    if (bytes.size() < 12 || bytes.substr(0, 8) != kMagic)
        return std::nullopt;
    std::uint32_t size = 0;
    for (int i = 3; i >= 0; --i)
        size = size << 8 | static_cast<unsigned char>(bytes[8 + i]);
    if (size > kLargest)
        return std::nullopt;
    std::string out;
    out.reserve(size);
    for (std::size_t at = 12; at < bytes.size();) {
        const auto token = static_cast<unsigned char>(bytes[at++]);
        std::size_t literals = token >> 4;
        if (!ReadLength(bytes, at, literals) || literals > bytes.size() - at ||
            out.size() + literals > size)
            return std::nullopt;
        out.append(bytes.substr(at, literals));
        at += literals;
        if (at == bytes.size())
            break; // the last sequence holds literals alone
        if (bytes.size() - at < 2)
            return std::nullopt;
        const std::size_t offset =
            static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
        at += 2;
        // The token stores the match length less 4, LZ4's shortest match, hence the 4 added below.
        std::size_t match = token & 15;
        if (!ReadLength(bytes, at, match) || offset == 0 || offset > out.size() ||
            out.size() + match + 4 > size)
            return std::nullopt;
        // Byte by byte: the match may overlap what it copies.
        for (std::size_t i = 0, from = out.size() - offset; i < match + 4; ++i)
            out.push_back(out[from + i]);
    }
    if (out.size() != size)
        return std::nullopt;
    return out;
}

std::string WriteMozLz4(std::string_view content) {
    std::string out(kMagic);
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>(content.size() >> (8 * i) & 0xFF);
    // One sequence of literals alone.
    out += static_cast<char>(std::min<std::size_t>(content.size(), 15) << 4);
    if (content.size() >= 15)
        WriteLength(out, content.size());
    out.append(content);
    return out;
}

} // namespace firefox

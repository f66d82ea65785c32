/*
 * Unpacks a compressed file held in memory into a string. After the header check, one loop takes a
 * token, its literals and a back reference in turn, and ReadLength moves the same read position
 * past any extra length bytes. Data that ends early, refers back too far or unpacks to another
 * size than the header states gives nothing.
 */
#include "MozLz4.h"

namespace kit {

namespace {

// LZ4's length: 15 in the token means more bytes follow, each adding up to 255.
bool ReadLength(const std::string& in, std::size_t& at, std::size_t& length) {
    if (length != 15)
        return true;
    for (;;) {
        if (at >= in.size())
            return false;
        const unsigned char more = static_cast<unsigned char>(in[at++]);
        length += more;
        if (more != 255)
            return true;
    }
}

} // namespace

std::optional<std::string> MozLz4Content(const std::string& bytes) {
    // The explicit length keeps the zero byte, at which a plain C string would end.
    static const std::string kMagic("mozLz40\0", 8);
    if (bytes.size() < 12 || bytes.compare(0, 8, kMagic) != 0)
        return std::nullopt;
    std::size_t size = 0;
    // Little-endian, so the last byte is shifted in first: 05 01 00 00 gives 261.
    for (int i = 3; i >= 0; --i)
        size = size << 8 | static_cast<unsigned char>(bytes[8 + i]);
    std::string out;
    out.reserve(size);
    for (std::size_t at = 12; at < bytes.size();) {
        const unsigned char token = static_cast<unsigned char>(bytes[at++]);
        std::size_t literals = token >> 4;
        if (!ReadLength(bytes, at, literals) || at + literals > bytes.size())
            return std::nullopt;
        out.append(bytes, at, literals);
        at += literals;
        if (at >= bytes.size())
            break; // the last sequence has literals alone
        if (at + 2 > bytes.size())
            return std::nullopt;
        const std::size_t offset =
            static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
        at += 2;
        std::size_t match = token & 15;
        if (!ReadLength(bytes, at, match) || offset == 0 || offset > out.size())
            return std::nullopt;
        // One byte at a time, since a match may overlap its own output: offset 1 with a stored
        // length of 0 repeats the last byte four times.
        for (std::size_t i = 0, from = out.size() - offset; i < match + 4; ++i)
            out.push_back(out[from + i]);
    }
    if (out.size() != size)
        return std::nullopt;
    return out;
}

} // namespace kit

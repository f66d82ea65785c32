/*
 * Turns the raw bytes of a text file into UTF-16 lines. LoadTextList reads the file in binary and
 * hands its bytes to DecodeTextList, which picks a decoder by the byte-order mark, cuts the text
 * at a NUL and then rewrites the line ends. The decoding has to come first, because in UTF-16 a CR
 * or LF is two bytes wide.
 */
#include "TextList.h"

#include "FileOpError.h"
#include "Paths.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#ifdef _WIN32
#include <share.h>
#endif

namespace platform {

namespace {

bool StartsWith(std::string_view bytes, std::string_view mark) {
    return bytes.substr(0, mark.size()) == mark;
}

std::u16string DecodeUtf16(std::string_view bytes, bool bigEndian) {
    std::u16string text;
    text.reserve(bytes.size() / 2);
    // A last byte without a partner is dropped: 5 bytes give 2 code units.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        text.push_back(
            static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first));
    }
    return text;
}

} // namespace

std::u16string DecodeTextList(std::string_view bytes) {
    std::u16string decoded;
    if (StartsWith(bytes, "\xFF\xFE"))
        decoded = DecodeUtf16(bytes.substr(2), false);
    else if (StartsWith(bytes, "\xFE\xFF"))
        decoded = DecodeUtf16(bytes.substr(2), true);
    else if (StartsWith(bytes, "\xEF\xBB\xBF"))
        decoded = DecodeUtf8(bytes.substr(3));
    else
        decoded = DecodeSystemCodePage(bytes);

    if (const auto nul = decoded.find(u'\0'); nul != std::u16string::npos)
        decoded.resize(nul);

    std::u16string text;
    // Spare room for lone CRs and LFs that grow to two units; a text that needs more only
    // reallocates.
    text.reserve(decoded.size() + decoded.size() / 16);
    std::size_t start = 0;
    // "a", LF, LF, "b" gives "a", an empty line and "b". A line end at the very end of the text
    // starts no further line, and an empty text gives no line at all.
    while (start < decoded.size()) {
        const auto end = decoded.find_first_of(u"\r\n", start);
        if (end == std::u16string::npos) {
            text.append(decoded, start).append(u"\r\n");
            break;
        }
        text.append(decoded, start, end - start).append(u"\r\n");
        start = end + 1;
        if (decoded[end] == u'\r' && start < decoded.size() && decoded[start] == u'\n')
            ++start;
    }
    return text;
}

std::u16string LoadTextList(const std::u16string& path) {
    const std::filesystem::path file = ToPath(path);
#ifdef _WIN32
    // Other readers may share the file; writers may not.
    std::FILE* stream = _wfsopen(file.c_str(), L"rb", _SH_DENYWR);
#else
    std::FILE* stream = std::fopen(file.c_str(), "rb");
#endif
    if (!stream)
        throw FileOpError::About("Cannot open file", ToPath(path), errno);
    std::string bytes;
    char block[65536];
    std::size_t count;
    while ((count = std::fread(block, 1, sizeof block, stream)) > 0)
        bytes.append(block, count);
    const bool failed = std::ferror(stream);
    // Kept before fclose, which may change errno.
    const int readError = errno;
    std::fclose(stream);
    if (failed)
        throw FileOpError::About("Cannot read file", ToPath(path), readError);
    return DecodeTextList(bytes);
}

} // namespace platform

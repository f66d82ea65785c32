#include "platform/Utf8.h"

namespace platform {

std::string EncodeUtf8(std::u16string_view text, BrokenUnits broken) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t code = text[i];
        // A high surrogate counts only with a low one right after it, which ++i then consumes:
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
            code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
        else if (broken == BrokenUnits::Keep && code >= 0xDC80 && code <= 0xDCFF) {
            // U+DCE9 goes out as the single byte E9, not as a three-byte sequence.
            bytes += static_cast<char>(code - 0xDC00);
            continue;
        } else if (code >= 0xD800 && code <= 0xDFFF)
            code = 0xFFFD;
        // The shortest form that holds the code, six bits to each following byte: U+20AC becomes
        // E2 82 AC.
        if (code < 0x80) {
            bytes += static_cast<char>(code);
        } else if (code < 0x800) {
            bytes += static_cast<char>(0xC0 | (code >> 6));
            bytes += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            bytes += static_cast<char>(0xE0 | (code >> 12));
            bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            bytes += static_cast<char>(0xF0 | (code >> 18));
            bytes += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return bytes;
}

std::u16string DecodeUtf8(std::string_view bytes, BrokenUnits broken) {
    std::u16string text;
    text.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        // The lead byte's top bits give the length. 0 marks a byte that can't start a sequence,
        // such as a continuation byte (80 to BF).
        const int length = lead < 0x80         ? 1
                           : (lead >> 5) == 6  ? 2
                           : (lead >> 4) == 14 ? 3
                           : (lead >> 3) == 30 ? 4
                                               : 0;
        char32_t code = length == 1   ? lead
                        : length == 2 ? lead & 0x1F
                        : length == 3 ? lead & 0x0F
                                      : lead & 0x07;
        // A sequence cut off by the end of the input is broken. This test also keeps the loop
        // below from reading past the end.
        bool valid = length > 0 && i + length <= bytes.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            valid = (next >> 6) == 2;
            code = (code << 6) | (next & 0x3F);
        }
        // The least code each length may hold, indexed by length: C0 80 decodes to 0, which is
        // below 0x80 and so too long a form. Index 0 is there for length 0, which is already
        // invalid.
        static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        valid =
            valid && code >= kLeast[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        if (!valid) {
            // A broken sequence stands as one replacement character, or each
            // of its bytes as a lone surrogate that encodes back to it.
            text.push_back(broken == BrokenUnits::Keep ? static_cast<char16_t>(0xDC00 + lead)
                                                       : u'\uFFFD');
            // Only the lead byte is skipped, so a good character right after it is not lost: E2 82
            // 41 gives two broken units and then "A".
            ++i;
            continue;
        }
        if (code >= 0x10000) {
            code -= 0x10000;
            text.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            text.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            text.push_back(static_cast<char16_t>(code));
        }
        i += length;
    }
    return text;
}

bool IsUtf8(std::string_view bytes) {
    // Kept, each broken byte stands as a lone low surrogate; a whole
    // sequence gives one only after a high one.
    const std::u16string text = DecodeUtf8(bytes, BrokenUnits::Keep);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // DecodeUtf8 makes a high surrogate only from a four-byte sequence, so its low half
        // follows and must not be taken for a broken byte.
        if (text[i] >= 0xD800 && text[i] <= 0xDBFF)
            ++i; // a pair
        else if (text[i] >= 0xDC80 && text[i] <= 0xDCFF)
            return false;
    }
    return true;
}

} // namespace platform

#pragma once
// Loading a text file as a list of lines, the way the About page shows
// license.txt: the encoding from its byte-order mark, every kind of line end
// made CR LF.

#include "platform/Utf8.h"

#include <string>
#include <string_view>

namespace platform {

// Decodes a file's bytes: UTF-16 LE (FF FE), UTF-16 BE (FE FF) or UTF-8
// (EF BB BF) by their mark, tested in that order; anything else in the
// system's code page (UTF-8 on Linux, the ANSI code page on Windows).
// Lines end at CR LF, a lone CR or a lone LF; a NUL ends the text. Each line
// comes back followed by CR LF, the last one included.
std::u16string DecodeTextList(std::string_view bytes);

// Reads and decodes a whole file. Throws FileOpError when it cannot be opened
// or read.
std::u16string LoadTextList(const std::u16string& path);

// The system's code page, which a file without a byte-order mark is in.
std::u16string DecodeSystemCodePage(std::string_view bytes);

} // namespace platform

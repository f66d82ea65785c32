/*
 * Checks how the raw bytes of a text become UTF-16 lines ending in CR LF, and how a file is read
 * into that same form. A table pairs byte strings with the text expected from them, and one
 * parameterised test decodes each row, so a new encoding or line end needs just a new row. Loading
 * is tested apart on files in a temporary folder, once with a file that is there and once with one
 * that is missing.
 */
#include "TempFolder.h"
#include "platform/FileOpError.h"
#include "platform/TextList.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

using platform::DecodeTextList;

namespace {

// The bytes are a std::string because some rows hold NULs. Such a row needs the s suffix on its
// literal, or the string would end at the first NUL.
struct TextCase {
    const char* name;
    std::string bytes;
    std::u16string text;
};

class DecodeTextListTest : public testing::TestWithParam<TextCase> {};

// CR LF, a lone CR and a lone LF each count as one line end, and a last line without one gains it:
// "d\n\ne" gives "d", an empty line and "e", each closed by CR LF.
TEST_P(DecodeTextListTest, DecodesAndEndsEveryLineWithCrLf) {
    EXPECT_EQ(DecodeTextList(GetParam().bytes), GetParam().text);
}

using namespace std::string_literals;

// Built apart from the macro below, which cannot take #ifdef in its arguments.
const TextCase kTextCases[] = {
    TextCase{"Empty", "", u""},
#ifdef _WIN32
    // Without a mark: the ANSI code page, Windows-1252 in the test's Wine
    // (scripts/test-windows.sh pins the locale); UTF-8 is not guessed.
    TextCase{"NoMarkIsTheAnsiCodePage",
             "Gr\xFC\xDF"
             "e",
             u"Grüße\r\n"},
    TextCase{"NoMarkUtf8IsNotGuessed", "Gr\xC3\xBC", u"Gr\u00C3\u00BC\r\n"},
#else
    TextCase{"NoMarkIsUtf8",
             "Gr\xC3\xBC\xC3\x9F"
             "e",
             u"Grüße\r\n"},
#endif
    TextCase{"Utf8Mark", "\xEF\xBB\xBFMIT \xE2\x80\x94 ok\n", u"MIT — ok\r\n"},
    TextCase{"Utf16LeMark", "\xFF\xFEH\0i\0\n\0\x14\x20"s, u"Hi\r\n\u2014\r\n"},
    TextCase{"Utf16BeMark", "\xFE\xFF\0H\0i\0\r\0\n"s, u"Hi\r\n"},
    TextCase{"OnlyAMark", "\xEF\xBB\xBF", u""},
    TextCase{"MixedLineEnds", "a\r\nb\rc\nd\n\ne", u"a\r\nb\r\nc\r\nd\r\n\r\ne\r\n"},
    TextCase{"CrAtTheEnd", "a\r", u"a\r\n"},
    TextCase{"NulEndsTheText", "one\ntw\0o\nthree"s, u"one\r\ntw\r\n"},
#ifndef _WIN32
    TextCase{"BrokenUtf8",
             "a\xFF"
             "b",
             u"a\uFFFDb\r\n"},
#endif
    TextCase{"BrokenUtf8AfterMark",
             "\xEF\xBB\xBF"
             "a\xFF"
             "b",
             u"a\uFFFDb\r\n"},
    TextCase{"OddUtf16ByteDropped",
             "\xFF\xFE"
             "A\0B"s,
             u"A\r\n"},
};

// The row's name becomes part of the test's name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, DecodeTextListTest, testing::ValuesIn(kTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LoadTextListTest, ReadsAFileAndReportsOneThatCannotBeOpened) {
    const kit::TempFolder temp("corvane-textlist");
    const auto& folder = temp.path();
    const auto file = folder / "license.txt";
    // Binary mode keeps the bare LF on Windows too, so the CR LF expected below comes from the
    // loader. The unnamed stream closes the file at the end of this statement, before it is read.
    std::ofstream(file, std::ios::binary) << "line one\nline two";
    EXPECT_EQ(platform::LoadTextList(file.u16string()), u"line one\r\nline two\r\n");

    const auto missing = (folder / "missing.txt").u16string();
    try {
        platform::LoadTextList(missing);
        FAIL() << "a missing file must raise a file error";
    } catch (const platform::FileOpError& error) {
        EXPECT_NE(std::string(error.what()).find("missing.txt"), std::string::npos);
    }
}

} // namespace

// A long text cut in the middle to a width, measured in Tahoma as the
// window draws its progress texts, at the smallest and the largest dpi.

#include "Elide.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <windows.h>

namespace {

// Ends in an emoji (a surrogate pair) and has non-ASCII names on the way.
const std::u16string kLong =
    u"Firefox profiles: C:\\Users\\Zo\u00eb \u65e5\u672c\\AppData\\Roaming\\Mozilla\\"
    u"Firefox\\a-very-long-folder-name-that-goes-on-and-on\\Profiles \U0001F98A";

// The parameter is the dpi. Tests measure with Width() on the same device context they hand to
// ElideMiddle, so both sides of each comparison use one font.
class ElideTest : public testing::TestWithParam<int> {
protected:
    void SetUp() override {
        dc_ = CreateCompatibleDC(nullptr);
        // 7.8 points in pixels: 10.4 rounds to 10 at 96 dpi, 20.8 to 21 at 192. The minus sign
        // asks for character height, not cell height.
        font_ = CreateFontW(-static_cast<int>(std::lround(7.8 * GetParam() / 72.0)), 0, 0, 0,
                            FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                            CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                            L"Tahoma");
        old_ = SelectObject(dc_, font_);
    }
    void TearDown() override {
        // The font has to leave the context before it is deleted, so the one selected at first
        // goes back in.
        SelectObject(dc_, old_);
        DeleteObject(font_);
        DeleteDC(dc_);
    }
    int Width(const std::u16string& text) const {
        SIZE size{};
        // The cast relies on wchar_t being 16 bits wide on Windows; the length counts UTF-16
        // units, so the emoji counts as two.
        GetTextExtentPoint32W(dc_, reinterpret_cast<const wchar_t*>(text.c_str()),
                              static_cast<int>(text.size()), &size);
        return size.cx;
    }

    HDC dc_ = nullptr;
    HFONT font_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

TEST_P(ElideTest, KeepsTheStartAndTheEndWithinTheWidth) {
    const int whole = Width(kLong);
    ASSERT_GT(whole, 0);
    EXPECT_EQ(ui::win32::ElideMiddle(dc_, kLong, whole), kLong);

    // One pixel short is already enough to require a cut.
    for (const int width : {whole - 1, whole * 3 / 4, whole / 2, whole / 4}) {
        SCOPED_TRACE(width);
        const std::u16string shown = ui::win32::ElideMiddle(dc_, kLong, width);
        EXPECT_LE(Width(shown), width);
        const std::size_t ellipsis = shown.find(u'\u2026');
        // Stops here when there is no ellipsis, as npos + 1 would wrap to 0 below.
        ASSERT_NE(ellipsis, std::u16string::npos);
        const std::u16string start = shown.substr(0, ellipsis);
        const std::u16string end = shown.substr(ellipsis + 1);
        EXPECT_EQ(kLong.substr(0, start.size()), start);
        EXPECT_EQ(kLong.substr(kLong.size() - end.size()), end);
        EXPECT_GE(start.size(), 8u);
        // Half and half, give or take a surrogate pair.
        EXPECT_LE(std::abs(static_cast<int>(start.size()) - static_cast<int>(end.size())), 2);
        // A low surrogate first here, or a high one last in start, would mean a pair was split.
        EXPECT_FALSE(end.empty() || (end[0] >= 0xDC00 && end[0] <= 0xDFFF));
        EXPECT_FALSE(start.back() >= 0xD800 && start.back() <= 0xDBFF);
    }
}

TEST_P(ElideTest, NoRoomLeavesNothingHalfShown) {
    EXPECT_EQ(ui::win32::ElideMiddle(dc_, kLong, 0), u"");
    // Exactly the ellipsis's own width leaves room for it alone.
    EXPECT_EQ(ui::win32::ElideMiddle(dc_, kLong, Width(u"\u2026")), u"\u2026");
    EXPECT_EQ(ui::win32::ElideMiddle(dc_, u"", 0), u"");
}

INSTANTIATE_TEST_SUITE_P(Dpi, ElideTest, testing::Values(96, 192));

} // namespace

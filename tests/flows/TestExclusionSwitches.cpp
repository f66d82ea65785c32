#include "flows/ExclusionSwitches.h"

#include <gtest/gtest.h>
#include <set>

using firefox::BackupItem;
using flows::ExclusionPatterns;
using Patterns = flows::ExclusionSwitches;

namespace {

// The Backup Items group in the order the window creates its check boxes,
// with the patterns the layout gives them.
const std::vector<std::pair<std::u16string, std::u16string>> kItems = {
    {u"Bookmark", u"bookmark*.*,bookmarkbackups"},
    {u"Extensions", u"extensions*.*,extensions"},
    {u"Addons", u"addons.sqlite,addons.json"},
    {u"Blocklist", u"blocklist.xml"},
    {u"Cookies", u"cookies*.*"},
    {u"DownloadHistory", u"downloads*.*"},
    {u"FormHistory", u"formhistory*.*"},
    {u"mimeTypes", u"mimeTypes*.*,handlers.json"},
    {u"Search", u"search*.*"},
    {u"Permissions", u"permissions*.*"},
    {u"SessionStore", u"sessionstore*.*,sessionstore-backups"},
    {u"SavedPasswords", u"signons*.*,logins*.*,key4.db"},
    {u"AllPreferences", u"prefs.js"},
    {u"BrowsingHistory", u"places*.*"},
    {u"Localstore", u"localstore*.*,xulstore.json"},
    {u"ParentLock", u"parent.lock,.parentlock,lock"},
};

std::vector<BackupItem> GroupWithUnticked(const std::set<std::u16string>& unticked) {
    std::vector<BackupItem> items;
    for (const auto& [name, hint] : kItems)
        items.push_back({true, !unticked.contains(name), hint, {}});
    return items;
}

struct GroupCase {
    const char* label;
    std::set<std::u16string> unticked;
    Patterns expected;
};

class GroupSwitches : public testing::TestWithParam<GroupCase> {};

TEST_P(GroupSwitches, FollowWalkOrder) {
    const GroupCase& c = GetParam();
    EXPECT_EQ(ExclusionPatterns(GroupWithUnticked(c.unticked)), c.expected);
}

Patterns AllPatterns() {
    return {u"bookmark*.*",     u"bookmarkbackups",
            u"extensions*.*",   u"extensions",
            u"addons.sqlite",   u"addons.json",
            u"blocklist.xml",   u"cookies*.*",
            u"downloads*.*",    u"formhistory*.*",
            u"mimeTypes*.*",    u"handlers.json",
            u"search*.*",       u"permissions*.*",
            u"sessionstore*.*", u"sessionstore-backups",
            u"signons*.*",      u"logins*.*",
            u"key4.db",         u"prefs.js",
            u"places*.*",       u"localstore*.*",
            u"xulstore.json",   u"parent.lock",
            u".parentlock",     u"lock"};
}

std::set<std::u16string> AllNames() {
    std::set<std::u16string> names;
    for (const auto& item : kItems)
        names.insert(item.first);
    return names;
}

INSTANTIATE_TEST_SUITE_P(
    Items, GroupSwitches,
    testing::Values(
        GroupCase{"AllTicked", {}, {}}, GroupCase{"Cookies", {u"Cookies"}, {u"cookies*.*"}},
        GroupCase{
            "CookiesAndPreferences", {u"AllPreferences", u"Cookies"}, {u"cookies*.*", u"prefs.js"}},
        GroupCase{"CookiesAndBookmarks",
                  {u"Cookies", u"Bookmark"},
                  {u"bookmark*.*", u"bookmarkbackups", u"cookies*.*"}},
        GroupCase{"SavedPasswords", {u"SavedPasswords"}, {u"signons*.*", u"logins*.*", u"key4.db"}},
        GroupCase{"ParentLock", {u"ParentLock"}, {u"parent.lock", u".parentlock", u"lock"}},
        GroupCase{"AllUnticked", AllNames(), AllPatterns()}),
    [](const auto& info) { return std::string(info.param.label); });

struct HintCase {
    const char* label;
    std::u16string hint;
    Patterns expected;
};

class HintSplit : public testing::TestWithParam<HintCase> {};

TEST_P(HintSplit, OneUntickedItem) {
    const HintCase& c = GetParam();
    EXPECT_EQ(ExclusionPatterns({BackupItem{true, false, c.hint, {}}}), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Hints, HintSplit,
    testing::Values(
        HintCase{"TwoPieces", u"a,b", {u"a", u"b"}}, HintCase{"EmptyPieceStops", u"a,,b", {u"a"}},
        HintCase{"LeadingComma", u",a", {}}, HintCase{"TrailingComma", u"a,", {u"a"}},
        HintCase{"BlankAfterCommaKept", u"a, b", {u"a", u" b"}},
        HintCase{"BlankBeforeCommaKept", u"a ,b", {u"a ", u"b"}},
        HintCase{"WholeHintTrimmed", u" \t a,b \r\n", {u"a", u"b"}}, HintCase{"Empty", u"", {}},
        HintCase{"BlanksOnly", u"  \t ", {}},
        HintCase{"NonAscii", u"\u00e9t\u00e9*.*,\U0001F600", {u"\u00e9t\u00e9*.*", u"\U0001F600"}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(HintSplit, OnlyUntickedCheckBoxesCount) {
    // Another kind of control yields nothing whatever its hint; an item whose
    // pattern yields nothing does not stop the items after it.
    const std::vector<BackupItem> items = {
        {false, false, u"notabox", {}}, {true, true, u"ticked", {}},
        {true, false, u",skipped", {}}, {true, false, u"first", {}},
        {false, true, u"notabox2", {}}, {true, false, u"second", {}},
    };
    EXPECT_EQ(ExclusionPatterns(items), (Patterns{u"first", u"second"}));
}

} // namespace

/*
 * Builds lists of check-box items and compares the string that ExclusionSwitches makes of them
 * with an exact literal, blanks included. GroupSwitches goes through the whole Backup Items group:
 * a case gives the names left unticked, GroupWithUnticked turns them into items in kItems order,
 * and the result must follow that order. HintSplit hands over a single unticked item to pin how
 * its hint is cut into patterns. A last test mixes ticked boxes, unticked boxes and other
 * controls. The tests share constants alone, so their order does not matter.
 */
#include "operations/ExclusionSwitches.h"

#include <gtest/gtest.h>
#include <set>

using operations::BackupItem;
using operations::ExclusionSwitches;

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

// A name that kItems does not hold is ignored without a word and its item stays ticked, so a
// misspelt name shows up only as a mismatch in the expected switches.
std::vector<BackupItem> GroupWithUnticked(const std::set<std::u16string>& unticked) {
    std::vector<BackupItem> items;
    // Walks kItems and not the set, because a set sorts its names: AllPreferences comes before
    // Cookies there, while the group has Cookies first.
    for (const auto& [name, hint] : kItems)
        items.push_back({true, !unticked.contains(name), hint, {}});
    return items;
}

// The label ends up in the test's name, so it must be unique in its suite and made of letters,
// digits or underscores, as GoogleTest demands.
struct GroupCase {
    const char* label;
    std::set<std::u16string> unticked;
    std::u16string expected;
};

class GroupSwitches : public testing::TestWithParam<GroupCase> {};

// Compares the whole string, so the blank before the first switch, the one between two switches
// and the one after the last are part of what is pinned.
TEST_P(GroupSwitches, FollowWalkOrder) {
    const GroupCase& c = GetParam();
    EXPECT_EQ(ExclusionSwitches(GroupWithUnticked(c.unticked)), c.expected);
}

// Written out by hand and not built from kItems, so that a mistake in splitting cannot hide on
// both sides. The 16 items give 26 switches; a pattern changed in kItems must be changed here too.
std::u16string AllSwitches() {
    return u" -xr!\"bookmark*.*\" -xr!\"bookmarkbackups\" -xr!\"extensions*.*\" "
           u"-xr!\"extensions\" -xr!\"addons.sqlite\" -xr!\"addons.json\" "
           u"-xr!\"blocklist.xml\" -xr!\"cookies*.*\" -xr!\"downloads*.*\" "
           u"-xr!\"formhistory*.*\" -xr!\"mimeTypes*.*\" -xr!\"handlers.json\" "
           u"-xr!\"search*.*\" -xr!\"permissions*.*\" -xr!\"sessionstore*.*\" "
           u"-xr!\"sessionstore-backups\" -xr!\"signons*.*\" -xr!\"logins*.*\" "
           u"-xr!\"key4.db\" -xr!\"prefs.js\" -xr!\"places*.*\" -xr!\"localstore*.*\" "
           u"-xr!\"xulstore.json\" -xr!\"parent.lock\" -xr!\".parentlock\" -xr!\"lock\" ";
}

// Taken from kItems, so an item added there is unticked in the AllUnticked case at once, which
// then fails until AllSwitches names its patterns.
std::set<std::u16string> AllNames() {
    std::set<std::u16string> names;
    for (const auto& item : kItems)
        names.insert(item.first);
    return names;
}

// The two-item cases name their items out of group order on purpose. With nothing unticked the
// result is empty, without even the outer blanks.
INSTANTIATE_TEST_SUITE_P(
    Items, GroupSwitches,
    testing::Values(GroupCase{"AllTicked", {}, u""},
                    GroupCase{"Cookies", {u"Cookies"}, u" -xr!\"cookies*.*\" "},
                    GroupCase{"CookiesAndPreferences",
                              {u"AllPreferences", u"Cookies"},
                              u" -xr!\"cookies*.*\" -xr!\"prefs.js\" "},
                    GroupCase{"CookiesAndBookmarks",
                              {u"Cookies", u"Bookmark"},
                              u" -xr!\"bookmark*.*\" -xr!\"bookmarkbackups\" -xr!\"cookies*.*\" "},
                    GroupCase{"SavedPasswords",
                              {u"SavedPasswords"},
                              u" -xr!\"signons*.*\" -xr!\"logins*.*\" -xr!\"key4.db\" "},
                    GroupCase{"ParentLock",
                              {u"ParentLock"},
                              u" -xr!\"parent.lock\" -xr!\".parentlock\" -xr!\"lock\" "},
                    GroupCase{"AllUnticked", AllNames(), AllSwitches()}),
    [](const auto& info) { return std::string(info.param.label); });

struct HintCase {
    const char* label;
    std::u16string hint;
    std::u16string expected;
};

class HintSplit : public testing::TestWithParam<HintCase> {};

// The item is a check box (true) that is not ticked (false), the one combination that yields
// switches, so the outcome depends on the hint alone.
TEST_P(HintSplit, OneUntickedItem) {
    const HintCase& c = GetParam();
    EXPECT_EQ(ExclusionSwitches({BackupItem{true, false, c.hint, {}}}), c.expected);
}

// An empty piece ends the hint: "a,,b" gives the switch for a and drops b, and ",a" gives nothing.
// Blanks are trimmed at the two ends of the whole hint before it is split, so the blank in "a, b"
// stays inside the quotes as " b".
INSTANTIATE_TEST_SUITE_P(
    Hints, HintSplit,
    testing::Values(HintCase{"TwoPieces", u"a,b", u" -xr!\"a\" -xr!\"b\" "},
                    HintCase{"EmptyPieceStops", u"a,,b", u" -xr!\"a\" "},
                    HintCase{"LeadingComma", u",a", u""},
                    HintCase{"TrailingComma", u"a,", u" -xr!\"a\" "},
                    HintCase{"BlankAfterCommaKept", u"a, b", u" -xr!\"a\" -xr!\" b\" "},
                    HintCase{"BlankBeforeCommaKept", u"a ,b", u" -xr!\"a \" -xr!\"b\" "},
                    HintCase{"WholeHintTrimmed", u" \t a,b \r\n", u" -xr!\"a\" -xr!\"b\" "},
                    HintCase{"Empty", u"", u""}, HintCase{"BlanksOnly", u"  \t ", u""},
                    HintCase{"NonAscii", u"\u00e9t\u00e9*.*,\U0001F600",
                             u" -xr!\"\u00e9t\u00e9*.*\" -xr!\"\U0001F600\" "}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(HintSplit, OnlyUntickedCheckBoxesCount) {
    // Another kind of control yields nothing whatever its hint; an item whose
    // pattern yields nothing does not stop the items after it.
    const std::vector<BackupItem> items = {
        {false, false, u"notabox", {}}, {true, true, u"ticked", {}},
        {true, false, u",skipped", {}}, {true, false, u"first", {}},
        {false, true, u"notabox2", {}}, {true, false, u"second", {}},
    };
    // Of the six items, two are no check boxes, one is ticked and one has a hint that starts with
    // a comma, which leaves first and second.
    EXPECT_EQ(ExclusionSwitches(items), u" -xr!\"first\" -xr!\"second\" ");
}

} // namespace

#include "flows/ExclusionSwitches.h"

#include <gtest/gtest.h>
#include <set>

using firefox::ItemKind;
using flows::ExclusionPatterns;
using flows::LeftOut;
using Patterns = flows::ExclusionSwitches;

namespace {

using enum ItemKind;

// The unticked items in the group's order, which is the order of their kinds.
std::vector<ItemKind> GroupWithUnticked(const std::set<ItemKind>& unticked) {
    return {unticked.begin(), unticked.end()};
}

struct GroupCase {
    const char* label;
    std::set<ItemKind> unticked;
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

std::set<ItemKind> AllItems() {
    std::set<ItemKind> items;
    for (const firefox::BackupItem& item : firefox::BackupItems())
        items.insert(item.kind);
    return items;
}

INSTANTIATE_TEST_SUITE_P(
    Items, GroupSwitches,
    testing::Values(
        GroupCase{"AllTicked", {}, {}}, GroupCase{"Cookies", {Cookies}, {u"cookies*.*"}},
        GroupCase{"CookiesAndPreferences", {AllPreferences, Cookies}, {u"cookies*.*", u"prefs.js"}},
        GroupCase{"CookiesAndBookmarks",
                  {Cookies, Bookmarks},
                  {u"bookmark*.*", u"bookmarkbackups", u"cookies*.*"}},
        GroupCase{"SavedPasswords", {SavedPasswords}, {u"signons*.*", u"logins*.*", u"key4.db"}},
        GroupCase{"ParentLock", {ParentLock}, {u"parent.lock", u".parentlock", u"lock"}},
        GroupCase{"AllUnticked", AllItems(), AllPatterns()}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(LeftOut, OnlyUntickedItemsCountInTheOrderGiven) {
    // Each left-out item gives all its patterns before the next one's.
    const std::vector<flows::ItemCheckBox> items = {
        {"SearchCheckBox", Search, false},           {"CookiesCheckBox", Cookies, true},
        {"AddonsCheckBox", Addons, false},           {"ParentLockCheckBox", ParentLock, true},
        {"PermissionsCheckBox", Permissions, false},
    };
    EXPECT_EQ(LeftOut(items), (std::vector{Search, Addons, Permissions}));
    EXPECT_EQ(ExclusionPatterns(LeftOut(items)),
              (Patterns{u"search*.*", u"addons.sqlite", u"addons.json", u"permissions*.*"}));
}

} // namespace

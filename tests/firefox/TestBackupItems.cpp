/*
 * Checks the fixed catalogue of backup items: its order, names and patterns, the form each pattern
 * must have, and the lookup of an item by its name. The first test compares the catalogue with a
 * full copy written out here, so a change to one needs the same change to the other. The other
 * tests need no files either, just the catalogue and a list of names.
 */
#include "firefox/BackupItems.h"
#include "platform/Utf8.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using firefox::BackupItems;
using firefox::ItemKind;
using firefox::ItemNamed;
using firefox::ItemOf;

namespace {

using enum ItemKind;

// Items and patterns are compared by position, so a new order fails as a changed text does.
TEST(BackupItems, PatternsKeepTheOriginalOneFirst) {
    struct Expected {
        ItemKind kind;
        std::u16string_view name;
        // The first is the pattern the window was designed with, the others
        // the names today's Firefox uses beside it.
        std::vector<std::u16string_view> patterns;
    };
    // clang-format off
    const std::vector<Expected> items = {
        {Bookmarks,       u"Bookmarks",        {u"bookmark*.*", u"bookmarkbackups"}},
        {Extensions,      u"Extensions",       {u"extensions*.*", u"extensions"}},
        {Addons,          u"Addons",           {u"addons.sqlite", u"addons.json"}},
        {Blocklist,       u"Blocklist",        {u"blocklist.xml"}},
        {Cookies,         u"Cookies",          {u"cookies*.*"}},
        {DownloadHistory, u"Download History", {u"downloads*.*"}},
        {FormHistory,     u"Form History",     {u"formhistory*.*"}},
        {MimeTypes,       u"mimeTypes",        {u"mimeTypes*.*", u"handlers.json"}},
        {Search,          u"Search",           {u"search*.*"}},
        {Permissions,     u"Permissions",      {u"permissions*.*"}},
        {StoredSessions,  u"Stored Sessions",  {u"sessionstore*.*", u"sessionstore-backups"}},
        {SavedPasswords,  u"Saved Passwords",  {u"signons*.*", u"logins*.*", u"key4.db"}},
        {AllPreferences,  u"All preferences",  {u"prefs.js"}},
        {BrowsingHistory, u"Browsing History", {u"places*.*"}},
        {LocalStore,      u"Local Store",      {u"localstore*.*", u"xulstore.json"}},
        {ParentLock,      u"Parent.lock",      {u"parent.lock", u".parentlock", u"lock"}},
    };
    // clang-format on
    ASSERT_EQ(BackupItems().size(), items.size());
    // The size check above ends the test on a mismatch, so the index is valid in both lists.
    for (std::size_t i = 0; i < items.size(); ++i) {
        const firefox::BackupItem& item = BackupItems()[i];
        SCOPED_TRACE(platform::EncodeUtf8(item.name));
        EXPECT_EQ(item.kind, items[i].kind);
        // Compared by address: ItemOf must give the catalogue's own entry, and two entries with
        // the same kind could not both pass.
        EXPECT_EQ(&ItemOf(item.kind), &item);
        EXPECT_EQ(item.name, items[i].name);
        EXPECT_EQ(std::vector(item.patterns.begin(), item.patterns.end()), items[i].patterns);
    }
}

TEST(BackupItems, EachPatternIsOneWholeSwitch) {
    // A pattern becomes one -xr! switch as it is: nothing to split or trim.
    for (const firefox::BackupItem& item : BackupItems()) {
        ASSERT_FALSE(item.patterns.empty());
        for (const std::u16string_view pattern : item.patterns) {
            // Ends the test on an empty pattern, because front() and back() below need a
            // character.
            ASSERT_FALSE(pattern.empty());
            EXPECT_EQ(pattern.find(u','), std::u16string_view::npos);
            // Greater than a blank also rules out tabs and other control characters at either end;
            // a blank inside would pass.
            EXPECT_GT(pattern.front(), u' ');
            EXPECT_GT(pattern.back(), u' ');
        }
    }
}

// Apart from letter case the whole name must match: a letter too few, a blank added or a blank
// left out finds nothing, and an accented letter does not pass for a plain one.
TEST(BackupItems, NamedInAnyCaseOfTheirLetters) {
    struct Case {
        std::u16string_view name;
        std::optional<ItemKind> kind;
    } cases[] = {
        {u"Cookies", Cookies},
        {u"cOOKIES", Cookies},
        {u"download history", DownloadHistory},
        {u"MIMETYPES", MimeTypes},
        {u"parent.LOCK", ParentLock},
        {u"Cookie", std::nullopt},
        {u"Cookies ", std::nullopt}, // the command line trims, the catalogue does not
        {u"DownloadHistory", std::nullopt},
        {u"", std::nullopt},
        {u"Co\u00d6kies", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ItemNamed(c.name), c.kind) << platform::EncodeUtf8(c.name);
}

} // namespace

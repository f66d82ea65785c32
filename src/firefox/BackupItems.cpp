/*
 * Answers questions about the backup items from one constant table with a row per kind. The rows
 * stand in the order of the enum, which the compiler checks, so a kind is its row's index, while a
 * name has to be searched for row by row. A name thus leads to a kind, and a kind to its patterns
 * and to what it removes from the copies. Names and patterns are views of constants that live as
 * long as the program, so what is handed out stays valid.
 */
#include "firefox/BackupItems.h"

#include <algorithm>
#include <array>

namespace firefox {

namespace {

using enum ItemKind;

// clang-format off
constexpr std::u16string_view kBookmarks[]       = {u"bookmark*.*", u"bookmarkbackups"};
constexpr std::u16string_view kExtensions[]      = {u"extensions*.*", u"extensions"};
constexpr std::u16string_view kAddons[]          = {u"addons.sqlite", u"addons.json"};
constexpr std::u16string_view kBlocklist[]       = {u"blocklist.xml"};
constexpr std::u16string_view kCookies[]         = {u"cookies*.*"};
constexpr std::u16string_view kDownloadHistory[] = {u"downloads*.*"};
constexpr std::u16string_view kFormHistory[]     = {u"formhistory*.*"};
constexpr std::u16string_view kMimeTypes[]       = {u"mimeTypes*.*", u"handlers.json"};
constexpr std::u16string_view kSearch[]          = {u"search*.*"};
constexpr std::u16string_view kPermissions[]     = {u"permissions*.*"};
constexpr std::u16string_view kStoredSessions[]  = {u"sessionstore*.*", u"sessionstore-backups"};
constexpr std::u16string_view kSavedPasswords[]  = {u"signons*.*", u"logins*.*", u"key4.db"};
constexpr std::u16string_view kAllPreferences[]  = {u"prefs.js"};
constexpr std::u16string_view kBrowsingHistory[] = {u"places*.*"};
constexpr std::u16string_view kLocalStore[]      = {u"localstore*.*", u"xulstore.json"};
constexpr std::u16string_view kParentLock[]      = {u"parent.lock", u".parentlock", u"lock"};

constexpr CopyRemovals kNothing;
constexpr CopyRemovals kHistory{.history = true};

constexpr BackupItem kItems[] = {
//  kind             name                  patterns           removes from the copies
    {Bookmarks,       u"Bookmarks",         kBookmarks,        {.bookmarks = true}},
    {Extensions,      u"Extensions",        kExtensions,       kNothing},
    {Addons,          u"Addons",            kAddons,           kNothing},
    {Blocklist,       u"Blocklist",         kBlocklist,        kNothing},
    {Cookies,         u"Cookies",           kCookies,          {.cookies = true}},
    {DownloadHistory, u"Download History",  kDownloadHistory,  {.downloads = true}},
    {FormHistory,     u"Form History",      kFormHistory,      {.formData = true}},
    {MimeTypes,       u"mimeTypes",         kMimeTypes,        kNothing},
    {Search,          u"Search",            kSearch,           kNothing},
    {Permissions,     u"Permissions",       kPermissions,      kNothing},
    {StoredSessions,  u"Stored Sessions",   kStoredSessions,   kNothing},
    {SavedPasswords,  u"Saved Passwords",   kSavedPasswords,   kNothing},
    {AllPreferences,  u"All preferences",   kAllPreferences,   kNothing},
    {BrowsingHistory, u"Browsing History",  kBrowsingHistory,  kHistory},
    {LocalStore,      u"Local Store",       kLocalStore,       kNothing},
    {ParentLock,      u"Parent.lock",       kParentLock,       kNothing},
};
// clang-format on

constexpr bool InKindOrder() {
    // Row i must hold the kind whose value is i; a swapped or skipped row would make ItemOf return
    // another item's patterns.
    for (std::size_t i = 0; i < std::size(kItems); ++i)
        if (static_cast<std::size_t>(kItems[i].kind) != i)
            return false;
    // The loop alone would pass a table that lacks its last rows. ParentLock is taken as the last
    // kind: its value 15 asks for 16 rows, so a kind added after it has to take its place here.
    return std::size(kItems) == static_cast<std::size_t>(ParentLock) + 1;
}
static_assert(InKindOrder(), "ItemOf finds an item by its kind's place");

char16_t AsciiLower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// Texts of different length are never equal. "download history" finds "Download History", but a
// missing or doubled blank does not match.
bool SameIgnoringCase(std::u16string_view a, std::u16string_view b) {
    return std::ranges::equal(a, b, {}, AsciiLower, AsciiLower);
}

} // namespace

std::span<const BackupItem> BackupItems() {
    return kItems;
}

const BackupItem& ItemOf(ItemKind kind) {
    // Nothing checks the range: the kind must be one of the enumerators, as another value would
    // index outside the table.
    return kItems[static_cast<std::size_t>(kind)];
}

std::optional<ItemKind> ItemNamed(std::u16string_view name) {
    for (const BackupItem& item : kItems)
        if (SameIgnoringCase(item.name, name))
            return item.kind;
    return std::nullopt;
}

// Each flag is the OR of that flag over the items, so order and repeats do not matter and an empty
// list removes nothing. Bookmarks with BrowsingHistory gives bookmarks and history, the other
// three staying false.
CopyRemovals RemovalsOf(const std::vector<ItemKind>& leftOut) {
    CopyRemovals all;
    for (const ItemKind kind : leftOut) {
        const CopyRemovals& removes = ItemOf(kind).removes;
        all.bookmarks |= removes.bookmarks;
        all.history |= removes.history;
        all.downloads |= removes.downloads;
        all.cookies |= removes.cookies;
        all.formData |= removes.formData;
    }
    return all;
}

} // namespace firefox

#pragma once
// The kinds of data a backup can leave out: the sixteen backup items, each
// with the files Firefox keeps it in and what leaving it out takes out of
// the copies of the databases that hold it beside other kinds.

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace firefox {

// In the order the exclusion switches are built. A stable identifier: the
// name may be said in any case, the kind stays.
enum class ItemKind : unsigned char {
    Bookmarks,
    Extensions,
    Addons,
    Blocklist,
    Cookies,
    DownloadHistory,
    FormHistory,
    MimeTypes,
    Search,
    Permissions,
    StoredSessions,
    SavedPasswords,
    AllPreferences,
    BrowsingHistory,
    LocalStore,
    ParentLock,
};

// What leaving an item out takes out of the copies of places.sqlite
// (bookmarks, history, downloads) and of the session files (history,
// cookies, form data), which keep it beside what stays.
struct CopyRemovals {
    bool bookmarks = false;
    bool history = false;
    bool downloads = false;
    bool cookies = false;
    bool formData = false;
};

struct BackupItem {
    ItemKind kind;
    std::u16string_view name; // as the window captions it and the command line takes it
    // The file name patterns, each left out at every depth; the first is the
    // one the window was designed with, the others today's Firefox names.
    std::span<const std::u16string_view> patterns;
    CopyRemovals removes;
};

// Every item, in the order of their kinds.
std::span<const BackupItem> BackupItems();

const BackupItem& ItemOf(ItemKind kind);

// The item of that name in any case of its ASCII letters; nothing when no
// item has it.
std::optional<ItemKind> ItemNamed(std::u16string_view name);

// What the items left out take out of the copies, together.
CopyRemovals RemovalsOf(const std::vector<ItemKind>& leftOut);

} // namespace firefox

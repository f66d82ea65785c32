#pragma once
// Finding out whether Firefox is open, so that no backup or restore runs
// while it writes to its profiles.

#include "platform/TopLevelWindows.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace firefox {

inline constexpr char16_t kBrowserSearchText[] = u"MOZILLA FIREFOX";

// Whether a window title names the browser: upper-cased (ASCII letters
// only, whatever the locale), it contains a separator (a hyphen-minus, an en
// dash or an em dash, with a blank on either side) followed by the search
// text, or it is the search text exactly, alone or followed by
// " PRIVATE BROWSING". Only the first platform::kWindowTitleLimit
// code units of the title count, as only those are read from a window. The
// search text is taken as it is and must be given in capitals. An empty
// title names nothing.
bool TitleNamesBrowser(std::u16string_view title, std::u16string_view searchText);

// The first top-level window, from the top of the stacking order down and
// hidden ones included, whose title names the browser; platform::kNoWindow
// when there is none. Shows nothing and changes nothing.
platform::WindowHandle FindBrowserWindow(const std::u16string& searchText);

// The folders of the profiles that Firefox's own list (profiles.ini) names
// in a profiles folder, at any depth, none outside it. The flows read the
// list; the guard only probes the folders.
using ListedProfiles =
    std::function<std::vector<std::u16string>(const std::u16string& profilesFolder)>;

// Whether a running browser holds one of the profiles: some folder directly
// inside the profiles folder, or one that `listed` names for it, carries a
// live profile lock. A lock file that merely stayed behind does not count,
// nor does a missing profiles folder.
bool IsAnyProfileInUse(const std::u16string& profilesFolder, const ListedProfiles& listed = {});

// The same for every folder where this user's Firefox may keep profiles: a
// sandboxed Firefox beside a stale folder runs from the one not chosen.
bool IsAnyCandidateInUse(const ListedProfiles& listed);

// Whether Firefox is open: a window titled like it, or a profile that a
// running Firefox holds, in `profilesPath` or any other folder where it
// may keep profiles. Shows nothing.
bool IsBrowserRunning(const std::u16string& profilesPath, const ListedProfiles& listed);

} // namespace firefox

#include "firefox/BrowserGuard.h"

#include "platform/Locations.h"
#include "platform/Paths.h"
#include "platform/ProfileLock.h"

#include <filesystem>

namespace firefox {

namespace {

// Locale-independent: only "a" to "z" change.
std::u16string AsciiUpper(std::u16string_view text) {
    std::u16string upper(text);
    for (char16_t& c : upper)
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
    return upper;
}

} // namespace

// Firefox has put a hyphen-minus, an en dash and, today, an em dash between
// the page and its name.
constexpr std::u16string_view kSeparators[] = {u" - ", u" \u2013 ", u" \u2014 "};

// Today's private window names itself so, with no separator before the name.
constexpr std::u16string_view kPrivateSuffix = u" PRIVATE BROWSING";

bool TitleNamesBrowser(std::u16string_view title, std::u16string_view searchText) {
    if (title.empty())
        return false;
    const std::u16string upper = AsciiUpper(title.substr(0, platform::kWindowTitleLimit));
    for (std::u16string_view separator : kSeparators)
        if (upper.find(std::u16string(separator) + std::u16string(searchText)) !=
            std::u16string::npos)
            return true;
    return upper == searchText ||
           upper == std::u16string(searchText) + std::u16string(kPrivateSuffix);
}

platform::WindowHandle FindBrowserWindow(const std::u16string& searchText) {
    return platform::WalkTopLevelWindows(
        [&searchText](platform::WindowHandle, const std::u16string& title) {
            return TitleNamesBrowser(title, searchText);
        });
}

bool IsAnyProfileInUse(const std::u16string& profilesFolder, const ListedProfiles& listed) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::directory_iterator entry(platform::ToPath(profilesFolder), error);
    for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
        std::error_code ignored;
        if (entry->is_directory(ignored) &&
            platform::IsProfileLocked(platform::FromPath(entry->path())))
            return true;
    }
    if (!listed)
        return false;
    for (const std::u16string& profile : listed(profilesFolder))
        if (platform::IsProfileLocked(profile))
            return true;
    return false;
}

bool IsAnyCandidateInUse(const ListedProfiles& listed) {
    for (const std::u16string& folder : platform::ProfilesFolderCandidates())
        if (IsAnyProfileInUse(folder, listed))
            return true;
    return false;
}

// An open browser keeps writing to its profiles: a backup would copy them
// half-written, and a restore would write over files that are in use. A
// browser whose window has a title of another form still holds its
// profiles' locks, so those are asked as well.
bool IsBrowserRunning(const std::u16string& profilesPath, const ListedProfiles& listed) {
    return FindBrowserWindow(kBrowserSearchText) != platform::kNoWindow ||
           IsAnyProfileInUse(profilesPath, listed) || IsAnyCandidateInUse(listed);
}

} // namespace firefox

/*
 * Picks among folders by comparing the newest modification time found in each. LastProfilesChange
 * gathers that time through TakeNewer, and its empty result marks a folder without a profiles.ini,
 * which ChooseProfilesFolder and RivalFolders both pass over. The times are read from the disk
 * anew at each call, so nothing is remembered between choosing a folder and asking for its rivals.
 */
#include "firefox/ProfilesFolderChoice.h"

#include "platform/Locations.h"
#include "platform/Paths.h"

#include <filesystem>

namespace firefox {

namespace fs = std::filesystem;

namespace {

// Never throws: what cannot be read does not count.
void TakeNewer(std::optional<fs::file_time_type>& newest, const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (error || fs::is_symlink(status)) // a dangling "lock" link has no time of its own here
        return;
    const fs::file_time_type time = fs::last_write_time(path, error);
    if (!error && (!newest || time > *newest))
        newest = time;
}

} // namespace

std::optional<fs::file_time_type> LastProfilesChange(const std::u16string& folder) {
    const fs::path root = platform::ToPath(folder);
    std::error_code error;
    if (!fs::is_regular_file(root / "profiles.ini", error))
        return std::nullopt;
    std::optional<fs::file_time_type> newest;
    TakeNewer(newest, root);
    for (fs::directory_iterator top(root, error); !error && top != fs::directory_iterator();
         top.increment(error)) {
        TakeNewer(newest, top->path());
        // An error of its own: a profile folder that cannot be read must not end the outer loop,
        // whose condition tests `error`.
        std::error_code inner;
        // is_directory follows links, so a linked folder has to be ruled out separately; its
        // contents do not count.
        if (!top->is_directory(inner) || top->is_symlink(inner))
            continue;
        for (fs::directory_iterator entry(top->path(), inner);
             !inner && entry != fs::directory_iterator(); entry.increment(inner))
            TakeNewer(newest, entry->path());
    }
    return newest;
}

std::u16string ChooseProfilesFolder(const std::vector<std::u16string>& candidates,
                                    const std::u16string& fallback) {
    std::optional<std::u16string> chosen;
    std::optional<fs::file_time_type> chosenTime;
    for (const std::u16string& folder : candidates) {
        const auto time = LastProfilesChange(folder);
        if (time && (!chosenTime || *time > *chosenTime)) {
            chosen = folder;
            chosenTime = time;
        }
    }
    return chosen.value_or(fallback);
}

std::u16string ChooseProfilesFolder() {
    return ChooseProfilesFolder(platform::ProfilesFolderCandidates(), platform::ProfilesFolder());
}

std::vector<std::u16string> RivalFolders(const std::u16string& chosen,
                                         const std::vector<std::u16string>& candidates) {
    std::vector<std::u16string> rivals;
    const auto chosenTime = LastProfilesChange(chosen);
    if (!chosenTime)
        return rivals;
    for (const std::u16string& folder : candidates) {
        if (folder == chosen)
            continue;
        const auto time = LastProfilesChange(folder);
        // No upper limit, so a folder changed after the chosen one counts too. With the chosen one
        // changed on Tuesday at 12:00, Monday 12:00 still makes a rival and Monday 11:59 does not.
        if (time && *time >= *chosenTime - kProfilesInDoubt)
            rivals.push_back(folder);
    }
    return rivals;
}

} // namespace firefox

#pragma once
// Which of the folders where Firefox may keep its profiles the program backs
// up and restores: the one Firefox used last. A folder left behind by an
// older or unsandboxed Firefox must not hide the one in use.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace firefox {

// Folders whose profiles changed this close together leave the choice in doubt.
inline constexpr std::chrono::hours kProfilesInDoubt{24};

// The newest change to the folder's profiles: its own files and those of
// the folders directly inside it. Nothing when it holds no profiles.ini.
std::optional<std::filesystem::file_time_type> LastProfilesChange(const std::u16string& folder);

// Of the candidates holding a profiles.ini, the one changed last (the
// earlier in the list on a tie); `fallback` when none holds one.
std::u16string ChooseProfilesFolder(const std::vector<std::u16string>& candidates,
                                    const std::u16string& fallback);
// The same over this user's candidates.
std::u16string ChooseProfilesFolder();

// The other candidates holding profiles changed no earlier than a day
// before those of `chosen`.
std::vector<std::u16string> RivalFolders(const std::u16string& chosen,
                                         const std::vector<std::u16string>& candidates);

} // namespace firefox

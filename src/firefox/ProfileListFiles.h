#pragma once
// Firefox's list of profiles on the disk: the question before a backup
// about profiles it leaves out, the list carried in a backup where it lies
// outside the profiles folder, and the merged list a restore puts in place
// (ProfileList.h). On Linux profiles.ini and installs.ini lie in the
// profiles folder and go with it; on Windows they lie one folder up.


#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace firefox {

// The folder of a backup that carries the list when it lies one folder up
// from the profiles folder. A restore that does not know it extracts it
// as one more folder of the profiles folder, where Firefox ignores it.
inline constexpr char16_t kProfileListInBackup[] = u".corvane-profile-list";

// Where Firefox keeps profiles.ini and installs.ini for this profiles folder.
std::filesystem::path ProfileListFolder(const std::u16string& profilesFolder);

struct ProfileElsewhere {
    std::u16string name;
    std::u16string folder;
};

// The profiles that profiles.ini lists whose folders exist outside the
// profiles folder (links followed), so that a backup of it leaves them out.
// Never throws: a list that cannot be read names none.
std::vector<ProfileElsewhere> ProfilesStoredElsewhere(const std::u16string& profilesFolder);

// Where the profiles that a profiles.ini (lying in `listFolder`) lists lie
// inside `profilesFolder`, by their paths alone: each relative to it,
// lexically normal, never empty and never leading out of it. A profile
// elsewhere, or one without a usable path, is not named.
std::vector<std::filesystem::path>
ListedProfilesInside(std::string_view profilesIni, const std::filesystem::path& listFolder,
                     const std::filesystem::path& profilesFolder);

// The folders of the profiles that Firefox's own list names inside the
// profiles folder, at any depth, as they exist: each relative to the
// profiles folder as a walk through it meets them (links resolved), never
// one that leads out of it. Never throws: a list that cannot be read
// names none.
std::vector<std::filesystem::path> ListedProfileFolders(const std::u16string& profilesFolder);

// What a backup of the profiles folder hands the archiver: the folder's
// entries, and where the list lies one folder up, a copy of it that this
// makes in `workFolder`/kProfileListInBackup (`workFolder` must not exist
// yet). The entries go by one pattern, or each by its name when the
// profiles folder holds a kProfileListInBackup folder of its own (left
// there by an older restore), which the fresh copy replaces. Throws
// platform::FileOpError.
std::vector<std::u16string> BackupSources(const std::u16string& profilesFolder,
                                          const std::u16string& workFolder);

// After the staged tree has passed its check: merges the backup's list with
// the one here and stages the result where the swap puts it, in `staging`
// (Linux) or, through `stageBeside` (its name and bytes), beside the
// profiles folder (Windows); the backup's copy of a list that lay one folder
// up leaves the staged tree. A backup without a list leaves everything as
// it was. Throws platform::FileOpError.
using StageBeside = std::function<void(const std::u16string& name, const std::string& bytes)>;
void StageMergedProfileList(const std::filesystem::path& staging,
                            const std::u16string& profilesFolder, const StageBeside& stageBeside);

} // namespace firefox

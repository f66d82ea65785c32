#pragma once
// Firefox's list of profiles, and how a restore merges the backup's with
// the one here. profiles.ini names each profile ([ProfileN]: Name, its
// folder as Path, relative to the list's own folder when IsRelative=1) and,
// since Firefox 67, the profile each installed Firefox opens
// ([Install<HASH>], the hash made from the folder Firefox is installed
// in); installs.ini repeats those as [<HASH>] sections. A Firefox that
// finds no section of its own makes a new, empty profile, so a restored
// profile that is not named there for this computer's Firefox is never used.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace firefox {

inline constexpr char kProfilesIni[] = "profiles.ini";
inline constexpr char kInstallsIni[] = "installs.ini";

// One side's list, UTF-8 as Firefox writes it.
struct ProfileListText {
    std::optional<std::string> profiles; // profiles.ini; nothing when there is none
    std::optional<std::string> installs; // installs.ini
    // How its relative paths name a folder in the profiles folder: "" when
    // the list lies in the profiles folder (Linux), "Profiles/" when it lies
    // one folder up (Windows).
    std::string prefix;
};

struct ProfileListMerge {
    ProfileListText backup;
    ProfileListText here; // the list before the restore
    // The folders directly inside the backup: the profiles it restores.
    std::set<std::string> backupFolders;
    // The backup's folders, the one changed last first: it decides between
    // several profiles that the backup's installs open.
    std::vector<std::string> lastUsedFirst;
};

struct MergedProfileList {
    std::string profiles;
    std::optional<std::string> installs; // only when one side had an installs.ini
    // The backup's profile that every install here now opens, as its
    // folder's name; nothing when the backup restores none it could open.
    std::optional<std::string> defaultFolder;
    // Says no more nor less than the backup's own files.
    bool sameAsBackup = false;
};

// The list after the restore: every profile the backup restores, with the
// backup's names and keys, and every profile listed here before that it
// does not replace (renamed "NAME-1" where the backup has a profile of that
// name, and no longer the legacy default when the backup has one). Every
// install here, from either file, opens the backup's default profile; the
// backup's own install sections stay as they were. The default is the one
// profile the backup's installs open (the one used last among several),
// else the backup's Default=1 profile, else its only profile. Nothing when
// the backup holds no profiles.ini: the list here then stays as it is.
std::optional<MergedProfileList> MergeProfileLists(const ProfileListMerge& merge);

// The profiles a profiles.ini lists, for the question before a backup.
struct ListedProfile {
    std::string name;
    std::string path; // '/' or '\' as written
    bool relative = false;
};
std::vector<ListedProfile> ListedProfiles(std::string_view profilesIni);

} // namespace firefox

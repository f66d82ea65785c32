/*
 * Does the disk work around the profile list for backups and restores. For a backup, BackupSources
 * says what to archive and copies the list into a folder of its own when it lies outside the
 * profiles folder. For a restore, StageMergedProfileList finds the list in the staged tree,
 * gathers the staged folders and their times, has MergeProfileLists join it with the list here,
 * and stages the result. Other functions tell which listed profiles lie inside the profiles folder
 * and which elsewhere; those that consult the disk swallow FileOpError and return what they have,
 * while backup and restore let it through.
 */
#include "firefox/ProfileListFiles.h"

#include "firefox/ProfileList.h"
#include "platform/FileOps.h"
#include "platform/FirefoxInstalls.h"
#include "platform/Paths.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace firefox {

namespace fs = std::filesystem;
using platform::FileOpError;

namespace {

// How a list that lay one folder up names the profiles folder's entries.
constexpr char kOneUpPrefix[] = "Profiles/";

// Looks at the entry itself and not at what a link leads to. A missing entry is an answer,
// not_found, even if the error is set; only a type of none means that the status could not be had.
fs::file_type TypeOf(const fs::path& path) {
    std::error_code error;
    const fs::file_type type = fs::symlink_status(path, error).type();
    if (type == fs::file_type::none)
        throw FileOpError::About("Cannot read", path, error);
    return type;
}

// The file's bytes; nothing when no file has that name. Throws FileOpError.
std::optional<std::string> ReadListFile(const fs::path& file) {
    std::error_code error;
    if (!fs::is_regular_file(file, error)) {
        // Something other than a regular file, such as a folder of that name, counts as no list;
        // only a failure to find out is thrown.
        if (TypeOf(file) == fs::file_type::not_found || !error)
            return std::nullopt;
        throw FileOpError::About("Cannot read", file, error);
    }
    std::ifstream in(file, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), {}};
    if (!in.is_open() || in.bad())
        throw FileOpError::About("Cannot read", file,
                                 std::make_error_code(std::errc::permission_denied));
    return text;
}

std::string Utf8Name(const fs::path& name) {
    return platform::EncodeUtf8(platform::FromPath(name), platform::BrokenUnits::Keep);
}

fs::path PathFromUtf8(const std::string& text) {
    return platform::ToPath(platform::DecodeUtf8(text, platform::BrokenUnits::Keep));
}

// The newest change to the folder or to what lies directly in it.
fs::file_time_type LastChange(const fs::path& folder) {
    std::error_code error;
    fs::file_time_type newest = fs::last_write_time(folder, error);
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code inner;
        // Links are passed over, since last_write_time would follow them and report a change made
        // elsewhere.
        if (it->is_symlink(inner))
            continue;
        const fs::file_time_type time = fs::last_write_time(it->path(), inner);
        if (!inner && time > newest)
            newest = time;
    }
    return newest;
}

// Folders (and links) directly in the staged tree: the profiles it restores.
void TakeBackupFolders(const fs::path& staging, ProfileListMerge& merge) {
    std::vector<std::pair<fs::file_time_type, std::string>> folders;
    std::error_code error;
    for (fs::directory_iterator it(staging, error), end; !error && it != end; it.increment(error)) {
        const fs::file_type type = TypeOf(it->path());
        if (it->path().filename() == platform::ToPath(kProfileListInBackup) ||
            (type != fs::file_type::directory && type != fs::file_type::symlink))
            continue;
        const std::string name = Utf8Name(it->path().filename());
        merge.backupFolders.insert(name);
        // A link gets the earliest time there is and so sorts behind folders with a known time;
        // its target is not looked at.
        folders.emplace_back(type == fs::file_type::directory ? LastChange(it->path())
                                                              : fs::file_time_type::min(),
                             name);
    }
    if (error)
        throw FileOpError::About("Cannot read folder", staging, error);
    std::stable_sort(folders.begin(), folders.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [time, name] : folders)
        merge.lastUsedFirst.push_back(name);
}

// The folder a listed profile names, lexically normal; nothing when its
// path is neither relative to the list nor absolute.
std::optional<fs::path> FolderOf(const ListedProfile& profile, const fs::path& listFolder) {
    const fs::path path = PathFromUtf8(profile.path);
    if (path.empty() || (!profile.relative && !path.is_absolute()))
        return std::nullopt;
    return (profile.relative ? listFolder / path : path).lexically_normal();
}

// Without a separator at its end, which would count as a last, empty name.
fs::path WithoutEndSeparator(const fs::path& folder) {
    // "/a/b/" has an empty filename and becomes "/a/b"; a bare root has no relative part and is
    // left alone.
    const fs::path normal = folder.lexically_normal();
    return normal.has_filename() || !normal.has_relative_path() ? normal : normal.parent_path();
}

// `path` as it lies inside `root`, both lexically normal; nothing when it
// is `root` itself or lies outside it.
std::optional<fs::path> RelativeInside(const fs::path& path, const fs::path& root) {
    // Seen from "/p", "/p/a/b" gives "a/b" and "/q" gives "../q", which is refused; paths with
    // different roots give an empty result.
    const fs::path relative = path.lexically_relative(root);
    if (relative.empty() || relative == "." || *relative.begin() == "..")
        return std::nullopt;
    return relative;
}

// Climbs from the path to its root and asks at each step whether the two are the same folder on
// disk, so differing spellings do not matter. The root itself counts as inside, unlike in
// RelativeInside. A step that fails to compare counts as no match.
bool InsideOf(const fs::path& real, const fs::path& root) {
    for (fs::path folder = real;; folder = folder.parent_path()) {
        std::error_code error;
        if (fs::equivalent(folder, root, error))
            return true;
        if (!folder.has_relative_path())
            return false;
    }
}

void RemoveFromStaging(const fs::path& path) {
    std::error_code error;
    if (!platform::RemoveTree(path, error))
        throw FileOpError::About("Cannot remove", path, error);
}

} // namespace

fs::path ProfileListFolder(const std::u16string& profilesFolder) {
    const fs::path folder = platform::ToPath(profilesFolder);
    return platform::kProfileListOneFolderUp ? folder.parent_path() : folder;
}

std::vector<ProfileElsewhere> ProfilesStoredElsewhere(const std::u16string& profilesFolder) {
    std::vector<ProfileElsewhere> elsewhere;
    try {
        const fs::path listFolder = ProfileListFolder(profilesFolder);
        const std::optional<std::string> list = ReadListFile(listFolder / kProfilesIni);
        std::error_code error;
        const fs::path root = fs::canonical(platform::ToPath(profilesFolder), error);
        if (!list || error)
            return elsewhere;
        for (const ListedProfile& profile : ListedProfiles(*list)) {
            const std::optional<fs::path> full = FolderOf(profile, listFolder);
            if (!full)
                continue;
            // Both sides are resolved to real paths, so a link in the profiles folder that leads
            // out of it counts as elsewhere. A folder that does not exist fails here and is
            // skipped.
            const fs::path real = fs::canonical(*full, error);
            if (error || !fs::is_directory(real, error) || InsideOf(real, root))
                continue;
            elsewhere.push_back({platform::DecodeUtf8(profile.name), platform::FromPath(*full)});
        }
    } catch (const FileOpError&) {
    }
    return elsewhere;
}

// Works on the text of the paths alone, without asking the disk, so links are not resolved and the
// folders need not exist. Both roots lose an end separator first, as it would upset the comparison
// name by name.
std::vector<fs::path> ListedProfilesInside(std::string_view profilesIni, const fs::path& listFolder,
                                           const fs::path& profilesFolder) {
    const fs::path root = WithoutEndSeparator(profilesFolder);
    std::vector<fs::path> inside;
    for (const ListedProfile& profile : ListedProfiles(profilesIni))
        if (const std::optional<fs::path> full = FolderOf(profile, WithoutEndSeparator(listFolder)))
            if (std::optional<fs::path> relative = RelativeInside(WithoutEndSeparator(*full), root))
                inside.push_back(std::move(*relative));
    return inside;
}

std::vector<fs::path> ListedProfileFolders(const std::u16string& profilesFolder) {
    std::vector<fs::path> folders;
    try {
        const fs::path profiles = platform::ToPath(profilesFolder);
        const std::optional<std::string> list =
            ReadListFile(ProfileListFolder(profilesFolder) / kProfilesIni);
        std::error_code error;
        const fs::path root = fs::canonical(profiles, error);
        if (!list || error)
            return folders;
        for (const fs::path& listed :
             ListedProfilesInside(*list, ProfileListFolder(profilesFolder), profiles)) {
            // A link on the way may lead elsewhere: the real folder decides.
            const fs::path real = fs::canonical(root / listed, error);
            if (error || !fs::is_directory(real, error))
                continue;
            // Drops links that lead out of the profiles folder or to the folder itself; a link to
            // another folder inside it yields that folder's path.
            if (std::optional<fs::path> relative = RelativeInside(real, root))
                folders.push_back(std::move(*relative));
        }
    } catch (const FileOpError&) {
    }
    return folders;
}

std::vector<std::u16string> BackupSources(const std::u16string& profilesFolder,
                                          const std::u16string& workFolder) {
    const fs::path profiles = platform::ToPath(profilesFolder);
    const fs::path listFolder = ProfileListFolder(profilesFolder);
    std::vector<std::u16string> sources;
    bool listCopied = false;
    if (listFolder != profiles) {
        for (const char* name : {kProfilesIni, kInstallsIni}) {
            const std::optional<std::string> text = ReadListFile(listFolder / name);
            if (!text)
                continue;
            const fs::path copies = platform::ToPath(workFolder) / kProfileListInBackup;
            // The folders are made with the first file found, so that without a list the work
            // folder is not created here.
            if (!listCopied) {
                platform::CreatePrivateFolder(platform::ToPath(workFolder));
                platform::CreatePrivateFolder(copies);
            }
            platform::WriteFileDurably(copies / name, *text);
            listCopied = true;
        }
    }
    // One wildcard will do unless the profiles folder has an entry of the same name as the copied
    // list's folder; then the entries are named one by one and that one is left out.
    if (!listCopied || TypeOf(profiles / kProfileListInBackup) == fs::file_type::not_found) {
        sources.push_back(profilesFolder + platform::kSeparator + u"*");
    } else {
        // Two entries of one name would make the archiver refuse the backup.
        std::error_code error;
        for (fs::directory_iterator it(profiles, error), end; !error && it != end;
             it.increment(error))
            if (it->path().filename() != platform::ToPath(kProfileListInBackup))
                sources.push_back(platform::FromPath(it->path()));
        if (error)
            throw FileOpError::About("Cannot read folder", profiles, error);
        // Directory order is unspecified; sorting gives the same sources for the same entries.
        std::sort(sources.begin(), sources.end());
    }
    if (listCopied)
        sources.push_back(workFolder + platform::kSeparator + u"*");
    return sources;
}

void StageMergedProfileList(const fs::path& staging, const std::u16string& profilesFolder,
                            const StageBeside& stageBeside) {
    const fs::path carried = staging / kProfileListInBackup;
    const bool oneUp = platform::kProfileListOneFolderUp;
    const bool carriedList = TypeOf(carried) == fs::file_type::directory;

    ProfileListMerge merge;
    fs::path backupList;
    // A list lying among the staged profiles is preferred where this system keeps it there; a
    // carried one comes from a system that keeps it one folder up, hence its prefix.
    if (!oneUp && TypeOf(staging / kProfilesIni) != fs::file_type::not_found) {
        backupList = staging;
    } else if (carriedList) {
        backupList = carried;
        merge.backup.prefix = kOneUpPrefix;
    } else {
        return; // a backup without the list
    }
    // Both lists are read before anything is staged or removed below, as the carried folder goes
    // at the end.
    merge.backup.profiles = ReadListFile(backupList / kProfilesIni);
    merge.backup.installs = ReadListFile(backupList / kInstallsIni);
    const fs::path listFolder = ProfileListFolder(profilesFolder);
    merge.here.profiles = ReadListFile(listFolder / kProfilesIni);
    merge.here.installs = ReadListFile(listFolder / kInstallsIni);
    // Taken from the profiles folder's actual name, so that merged paths lead to it from one level
    // up.
    if (oneUp)
        merge.here.prefix = Utf8Name(platform::ToPath(profilesFolder).filename()) + '/';
    TakeBackupFolders(staging, merge);

    const std::optional<MergedProfileList> merged = MergeProfileLists(merge);
    // A carried list has to be written out in its new place even if the merge changed nothing; a
    // list already in place is left untouched in that case.
    const bool consumed = backupList == carried;
    if (merged && oneUp) {
        stageBeside(platform::DecodeUtf8(kProfilesIni), merged->profiles);
        if (merged->installs)
            stageBeside(platform::DecodeUtf8(kInstallsIni), *merged->installs);
    } else if (merged && (consumed || !merged->sameAsBackup)) {
        // Written anew: a staged link of that name must not lead the bytes elsewhere.
        RemoveFromStaging(staging / kProfilesIni);
        platform::WriteFileDurably(staging / kProfilesIni, merged->profiles);
        if (merged->installs) {
            RemoveFromStaging(staging / kInstallsIni);
            platform::WriteFileDurably(staging / kInstallsIni, *merged->installs);
        }
    }
    // Removed even when nothing was merged, or the carried folder would end up among the restored
    // profiles.
    if (consumed)
        RemoveFromStaging(carried);
}

} // namespace firefox

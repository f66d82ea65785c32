/*
 * Merges the profile list of a backup with the one on this computer and writes the result as ini
 * text; it works on strings alone and touches no file. MergeProfileLists parses both sides, takes
 * the backup's restorable profiles first and the remaining ones from here after them, numbers them
 * afresh, then picks one default folder and points install sections at it. Folder names, cut from
 * each side's paths by that side's prefix, are what ties a profile, an install and a restored
 * folder together. ListedProfiles only reads a list, in the same section order.
 */
#include "firefox/ProfileList.h"

#include "firefox/IniFile.h"

#include <algorithm>

namespace firefox {

namespace {

constexpr std::string_view kProfileSection = "Profile";
constexpr std::string_view kInstallSection = "Install";

// The number of a [ProfileN] section.
std::optional<unsigned long> ProfileNumber(std::string_view name) {
    // At most nine digits are taken, so the number fits even a 32-bit unsigned long. A bare
    // "Profile" has no number and is refused.
    if (!name.starts_with(kProfileSection) || name.size() == kProfileSection.size() ||
        name.size() > kProfileSection.size() + 9)
        return std::nullopt;
    unsigned long number = 0;
    for (const char c : name.substr(kProfileSection.size())) {
        if (c < '0' || c > '9')
            return std::nullopt;
        number = number * 10 + static_cast<unsigned long>(c - '0');
    }
    return number;
}

// The hash of an [Install<HASH>] section.
std::optional<std::string> InstallHash(std::string_view name) {
    if (!name.starts_with(kInstallSection) || name.size() == kInstallSection.size())
        return std::nullopt;
    return std::string(name.substr(kInstallSection.size()));
}

// True for the sections the merge builds itself, so that the rest can be copied over unchanged. An
// optional that holds 0 still counts as true, so Profile0 is recognised.
bool IsListSection(std::string_view name) {
    return ProfileNumber(name) || InstallHash(name) || name == "General";
}

// The [ProfileN] sections in the order of their numbers, which is how
// Firefox reads them.
std::vector<IniSection> ProfileSections(const IniFile& file) {
    std::vector<std::pair<unsigned long, IniSection>> numbered;
    for (const IniSection& section : file.sections)
        if (const auto number = ProfileNumber(section.name))
            numbered.emplace_back(*number, section);
    // Sorting by number puts Profile2 before Profile10, which sorting by text would not; sections
    // of equal number, such as Profile1 and Profile01, keep their order in the file.
    std::stable_sort(numbered.begin(), numbered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<IniSection> sections;
    for (auto& [number, section] : numbered)
        sections.push_back(std::move(section));
    return sections;
}

// Folds ASCII letters only; the bytes of other UTF-8 characters must match exactly.
bool StartsWithAnyCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(text[i]) != lower(prefix[i]))
            return false;
    }
    return true;
}

// The folder directly inside the profiles folder that a relative path
// names ("Profiles/abc.default" with the prefix "Profiles/" names
// "abc.default"); nothing for a path that names none.
std::optional<std::string> FolderOfPath(std::string path, std::string_view prefix) {
    std::replace(path.begin(), path.end(), '\\', '/');
    if (!StartsWithAnyCase(path, prefix))
        return std::nullopt;
    path.erase(0, prefix.size());
    // What is left must be a single name: "Profiles/a/b" leaves "a/b" and is refused, as is the
    // profiles folder itself.
    if (path.empty() || path == "." || path == ".." || path.find('/') != std::string::npos)
        return std::nullopt;
    return path;
}

std::optional<std::string> FolderOfProfile(const IniSection& profile, std::string_view prefix) {
    const std::optional<std::string> path = profile.Get("Path");
    if (profile.Get("IsRelative") != "1" || !path)
        return std::nullopt;
    return FolderOfPath(*path, prefix);
}

// Installs by hash, from profiles.ini's [Install<HASH>] sections and then
// installs.ini's [<HASH>] sections that profiles.ini lacks. Each section
// is named by its hash alone.
std::vector<IniSection> InstallsOf(const IniFile& profiles,
                                   const std::optional<IniFile>& installs) {
    std::vector<IniSection> found;
    // A hash met again is dropped, even within one file, so later code can treat the names as
    // unique.
    const auto known = [&found](std::string_view hash) {
        return std::any_of(found.begin(), found.end(),
                           [hash](const IniSection& install) { return install.name == hash; });
    };
    for (const IniSection& section : profiles.sections)
        if (const auto hash = InstallHash(section.name); hash && !known(*hash))
            found.push_back({*hash, section.keys});
    if (installs)
        for (const IniSection& section : installs->sections)
            if (!section.name.empty() && !known(section.name))
                found.push_back(section);
    return found;
}

// With "Work" and "Work-1" taken, "Work" becomes "Work-2". The caller must add the result to the
// set, or the next profile could get the same name.
std::string UniqueName(const std::string& name, const std::set<std::string>& taken) {
    if (!taken.contains(name))
        return name;
    for (int number = 1;; ++number) {
        std::string numbered = name + '-' + std::to_string(number);
        if (!taken.contains(numbered))
            return numbered;
    }
}

// The backup's profile that the installs here are to open.
std::optional<std::string> BackupDefault(const ProfileListMerge& merge,
                                         const std::vector<IniSection>& backupInstalls,
                                         const std::vector<IniSection>& restoredProfiles,
                                         const std::vector<std::string>& restoredFolders) {
    const auto restored = [&restoredFolders](const std::string& folder) {
        return std::find(restoredFolders.begin(), restoredFolders.end(), folder) !=
               restoredFolders.end();
    };
    // Picks the candidate that comes earliest in lastUsedFirst; if none is in there, the first
    // candidate stands in, and an empty list gives nothing.
    const auto lastUsedOf = [&merge](const std::vector<std::string>& candidates) {
        for (const std::string& folder : merge.lastUsedFirst)
            if (std::find(candidates.begin(), candidates.end(), folder) != candidates.end())
                return std::optional(folder);
        return candidates.empty() ? std::nullopt : std::optional(candidates.front());
    };
    std::vector<std::string> opened;
    for (const IniSection& install : backupInstalls) {
        const std::optional<std::string> path = install.Get("Default");
        const std::optional<std::string> folder =
            path ? FolderOfPath(*path, merge.backup.prefix) : std::nullopt;
        if (folder && restored(*folder) &&
            std::find(opened.begin(), opened.end(), *folder) == opened.end())
            opened.push_back(*folder);
    }
    // An install's choice outweighs a Default=1 key, which is looked at only when no install opens
    // a restored profile.
    if (!opened.empty())
        return lastUsedOf(opened);
    // restoredProfiles and restoredFolders run in parallel: the same index means the same profile.
    for (std::size_t i = 0; i < restoredProfiles.size(); ++i)
        if (restoredProfiles[i].Get("Default") == "1")
            return restoredFolders[i];
    return lastUsedOf(restoredFolders);
}

} // namespace

// The order of the steps matters: the default can be chosen only once the restored profiles are
// known, and the installs can be pointed at it only after that.
std::optional<MergedProfileList> MergeProfileLists(const ProfileListMerge& merge) {
    if (!merge.backup.profiles)
        return std::nullopt;
    const IniFile backup = ParseIni(*merge.backup.profiles);
    const IniFile here = merge.here.profiles ? ParseIni(*merge.here.profiles) : IniFile();
    const auto parsed = [](const std::optional<std::string>& text) {
        return text ? std::optional(ParseIni(*text)) : std::nullopt;
    };
    const std::optional<IniFile> backupInstallsIni = parsed(merge.backup.installs);
    const std::optional<IniFile> hereInstallsIni = parsed(merge.here.installs);

    // The backup's profiles that it holds, at their place here.
    std::vector<IniSection> profiles;
    std::vector<std::string> restoredFolders;
    for (IniSection profile : ProfileSections(backup)) {
        const std::optional<std::string> folder = FolderOfProfile(profile, merge.backup.prefix);
        // Dropped are profiles stored elsewhere, those whose folder the backup lacks, and a second
        // entry for a folder already taken.
        if (!folder || !merge.backupFolders.contains(*folder) ||
            std::find(restoredFolders.begin(), restoredFolders.end(), *folder) !=
                restoredFolders.end())
            continue;
        profile.Set("Path", merge.here.prefix + *folder);
        profiles.push_back(std::move(profile));
        restoredFolders.push_back(*folder);
    }
    // Copied before the profiles from here are appended, so that its indexes keep matching
    // restoredFolders.
    const std::vector<IniSection> restoredProfiles = profiles;
    const bool backupHasDefault =
        std::any_of(profiles.begin(), profiles.end(),
                    [](const IniSection& profile) { return profile.Get("Default") == "1"; });

    // Then those here that stay, under names of their own.
    std::set<std::string> names;
    for (const IniSection& profile : profiles)
        names.insert(profile.Get("Name").value_or(""));
    for (IniSection profile : ProfileSections(here)) {
        const std::optional<std::string> folder = FolderOfProfile(profile, merge.here.prefix);
        // A profile here whose folder is also restored gives way to the backup's entry; one
        // without a folder name, such as one with an absolute path, cannot clash and stays.
        if (folder && std::find(restoredFolders.begin(), restoredFolders.end(), *folder) !=
                          restoredFolders.end())
            continue;
        if (backupHasDefault)
            profile.Erase("Default");
        if (const std::optional<std::string> name = profile.Get("Name")) {
            profile.Set("Name", UniqueName(*name, names));
            // Entered at once, so two profiles here that are both called "Work" get "Work-1" and
            // "Work-2" when the backup has a "Work" too.
            names.insert(*profile.Get("Name"));
        }
        profiles.push_back(std::move(profile));
    }
    // Renumbered without gaps from 0, as both sides may have used the same numbers.
    for (std::size_t i = 0; i < profiles.size(); ++i)
        profiles[i].name = std::string(kProfileSection) + std::to_string(i);

    const std::vector<IniSection> backupInstalls = InstallsOf(backup, backupInstallsIni);
    const std::vector<IniSection> hereInstalls = InstallsOf(here, hereInstallsIni);
    const std::optional<std::string> chosen =
        BackupDefault(merge, backupInstalls, restoredProfiles, restoredFolders);
    const auto listed = [&profiles](const std::string& path) {
        return std::any_of(profiles.begin(), profiles.end(), [&path](const IniSection& profile) {
            return profile.Get("Path") == path;
        });
    };

    // The backup's installs open what they opened, where it is restored.
    std::vector<IniSection> installs;
    for (IniSection install : backupInstalls) {
        const std::optional<std::string> path = install.Get("Default");
        const std::optional<std::string> folder =
            path ? FolderOfPath(*path, merge.backup.prefix) : std::nullopt;
        // A restored folder only has its prefix changed, say from "Profiles/abc" to "abc".
        // Otherwise the chosen default, if there is one, replaces the target, unless that path
        // stands in the merged list and so still leads to a profile.
        if (folder && std::find(restoredFolders.begin(), restoredFolders.end(), *folder) !=
                          restoredFolders.end())
            install.Set("Default", merge.here.prefix + *folder);
        else if (chosen && !(path && listed(*path)))
            install.Set("Default", merge.here.prefix + *chosen);
        installs.push_back(std::move(install));
    }
    // Every install known here opens the backup's default.
    for (IniSection install : hereInstalls) {
        if (std::any_of(installs.begin(), installs.end(),
                        [&install](const IniSection& kept) { return kept.name == install.name; }))
            continue;
        // Without a chosen folder the install keeps its own Default.
        if (chosen)
            install.Set("Default", merge.here.prefix + *chosen);
        installs.push_back(std::move(install));
    }

    IniSection general{"General", {}};
    if (const IniSection* backupGeneral = backup.Find("General"))
        general = *backupGeneral;
    // Keys from here only fill the gaps: where both sides have one, the backup's value stands.
    if (const IniSection* hereGeneral = here.Find("General"))
        for (const auto& [key, value] : hereGeneral->keys)
            if (!general.Get(key))
                general.Set(key, value);
    if (!installs.empty() && !general.Get("Version"))
        general.Set("Version", "2");

    IniFile merged;
    merged.sections = profiles;
    merged.sections.push_back(general);
    for (const IniSection& install : installs)
        merged.sections.push_back({std::string(kInstallSection) + install.name, install.keys});
    // Other sections describe this computer: here's own first.
    for (const IniFile* side : {&here, &backup})
        for (const IniSection& section : side->sections)
            if (!IsListSection(section.name) && !merged.Find(section.name))
                merged.sections.push_back(section);

    MergedProfileList result;
    result.profiles = WriteIni(merged);
    result.defaultFolder = chosen;
    // Compared with the parsed backup, so that the caller can leave the backup's own files alone
    // when the merge changed nothing.
    result.sameAsBackup = SameIni(merged, backup);
    if (backupInstallsIni || hereInstallsIni) {
        IniFile installsIni;
        // installs.ini names its sections by the bare hash, without the "Install" put in front for
        // profiles.ini.
        installsIni.sections = installs;
        result.installs = WriteIni(installsIni);
        // An installs.ini that only this side had is one the backup lacks, so the result then
        // differs from it.
        result.sameAsBackup =
            result.sameAsBackup && backupInstallsIni && SameIni(installsIni, *backupInstallsIni);
    }
    return result;
}

// Sections without a Path are left out; a missing Name comes back as an empty string.
std::vector<ListedProfile> ListedProfiles(std::string_view profilesIni) {
    std::vector<ListedProfile> listed;
    for (const IniSection& profile : ProfileSections(ParseIni(profilesIni))) {
        if (const std::optional<std::string> path = profile.Get("Path"))
            listed.push_back(
                {profile.Get("Name").value_or(""), *path, profile.Get("IsRelative") == "1"});
    }
    return listed;
}

} // namespace firefox

#include "restore/RestoreSwap.h"

#include "restore/RestoreFiles.h"
#include "restore/RestoreJournal.h"
#include "platform/FileChanges.h"
#include "platform/FolderEntries.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string_view>

namespace restore {

namespace {

namespace fs = std::filesystem;
using platform::FileOpError;

// SQLite's companions of a database: a stale log beside a restored database
// would be applied to it at the next open.
constexpr std::string_view kCompanionSuffixes[] = {"-wal", "-shm", "-journal"};

// A folder's names, sorted; nothing when it cannot be read.
std::optional<std::vector<fs::path>> NamesIfReadable(const fs::path& folder) {
    try {
        return SortedNames(folder);
    } catch (const FileOpError&) {
        return std::nullopt;
    }
}

// `rel` is `folder` or lies below it.
bool Within(const fs::path& rel, const fs::path& folder) {
    auto part = rel.begin();
    for (const fs::path& name : folder) {
        if (part == rel.end() || *part != name)
            return false;
        ++part;
    }
    return true;
}

// Where each entry of a plan is staged and set aside: in the work folder
// beside the profiles folder, or, below a link to another file system, in
// the work folder beside the link's target.
class Areas {
public:
    Areas(const Places& places, const Plan& plan) : places_(places) {
        for (const Outpost& outpost : plan.outposts)
            outposts_.push_back({outpost.rel, PlacesOf(outpost.target)});
    }
    fs::path Staged(const fs::path& rel) const { return Find(rel, &Places::staging); }
    fs::path Undo(const fs::path& rel) const { return Find(rel, &Places::undo); }

private:
    fs::path Find(const fs::path& rel, fs::path Places::*folder) const {
        // The innermost link that holds the entry.
        const std::pair<fs::path, Places>* area = nullptr;
        for (const auto& outpost : outposts_)
            if (Within(rel, outpost.first) &&
                (!area || std::distance(outpost.first.begin(), outpost.first.end()) >
                              std::distance(area->first.begin(), area->first.end())))
                area = &outpost;
        if (!area)
            return places_.*folder / rel;
        return area->second.*folder / rel.lexically_relative(area->first);
    }

    const Places& places_;
    std::vector<std::pair<fs::path, Places>> outposts_;
};

// Where the work folder names each outpost's target, one file each, before
// the outpost's own work folder is made: a start after a kill finds them
// even without a journal.
fs::path OutpostRecords(const Places& places) {
    return places.work / "elsewhere";
}

// Whether the staged folder can take the old one's place whole: every
// entry of the old folder has a namesake in the staged one, folders all the
// way down, and none is a link to a folder (which keeps its link). The two
// folders then trade places in two renames, however much they hold, and
// the old one's entries all come back together if the swap is taken back.
// Every old folder must be the user's to empty, or its entries could not
// be removed from undo once the swap is done.
bool ReplacesWhole(const fs::path& staged, const fs::path& old) {
    if (!platform::FolderWritable(old))
        return false;
    std::vector<platform::FolderEntry> oldEntries, stagedEntries;
    try {
        oldEntries = platform::ReadFolder(old);
        stagedEntries = platform::ReadFolder(staged);
    } catch (const FileOpError&) {
        return false;
    }
    // Both lists are sorted: one pass over each.
    auto namesake = stagedEntries.begin();
    for (const platform::FolderEntry& entry : oldEntries) {
        while (namesake != stagedEntries.end() && namesake->name < entry.name)
            ++namesake;
        if (namesake == stagedEntries.end() || namesake->name != entry.name)
            return false;
        if (entry.type == fs::file_type::directory &&
            (namesake->type != fs::file_type::directory ||
             !ReplacesWhole(staged / entry.name, old / entry.name)))
            return false;
        std::error_code followed;
        if (entry.type == fs::file_type::symlink && fs::is_directory(old / entry.name, followed))
            return false;
    }
    return true;
}

bool IsInnerWorkFolder(const Places& places, const Plan& plan, const fs::path& child) {
    if (places.profiles / child == places.work)
        return true;
    if (child.filename() != kInnerWorkFolder)
        return false;
    for (const Outpost& outpost : plan.outposts)
        if (outpost.rel == child.parent_path() &&
            PlacesOf(outpost.target).work == outpost.target / kInnerWorkFolder)
            return true;
    return false;
}

// `areaRoot`: the folder on whose file system the entries below `rel` are
// staged, the profiles folder or a link's target.
void PlanFolder(const Places& places, const fs::path& rel, const fs::path& areaRoot,
                bool existsInProfiles, Plan& plan, std::vector<Step>& modes) {
    const std::vector<fs::path> stagedNames = SortedNames(places.staging / rel);
    // The log files are looked up among the folders' names, read once, and
    // not one by one on the disk: three names a file, in two trees.
    bool profileNamesRead = false;
    std::optional<std::vector<fs::path>> profileNames;
    const auto inProfiles = [&](const fs::path& name) {
        if (!profileNamesRead) {
            profileNames = NamesIfReadable(places.profiles / rel);
            profileNamesRead = true;
        }
        if (!profileNames)
            return Exists(places.profiles / rel / name);
        return std::binary_search(profileNames->begin(), profileNames->end(), name);
    };
    for (const fs::path& name : stagedNames) {
        const fs::path child = rel / name;
        // The work folder inside a profiles folder or link target that is a
        // mount point is this program's own, in a backup only as a leftover
        // of a restore.
        if (IsInnerWorkFolder(places, plan, child))
            continue;
        const fs::path staged = places.staging / child;
        const fs::path target = places.profiles / child;
        const fs::file_type existing = existsInProfiles ? TypeOf(target) : fs::file_type::not_found;
        if (TypeOf(staged) == fs::file_type::directory) {
            const fs::perms mode = ModeOf(staged);
            if (existing == fs::file_type::directory && ReplacesWhole(staged, target)) {
                plan.steps.push_back({StepKind::Aside, child});
                plan.steps.push_back({StepKind::Place, child});
                continue;
            }
            if (existing == fs::file_type::directory) {
                const fs::perms old = ModeOf(target);
                if (old != mode)
                    modes.push_back({StepKind::Mode, child, old, mode});
                PlanFolder(places, child, areaRoot, true, plan, modes);
                continue;
            }
            // A link to a folder (a profile kept on another disk) stays a
            // link: the backup's entries go into the folder it points to,
            // whose mode stays its own.
            std::error_code followed;
            if (existing == fs::file_type::symlink && fs::is_directory(target, followed)) {
                const fs::path real = fs::canonical(target, followed);
                if (followed)
                    throw FileOpError::About("Cannot read", target, followed);
                if (platform::SameFileSystem(real, areaRoot)) {
                    PlanFolder(places, child, areaRoot, true, plan, modes);
                } else {
                    plan.outposts.push_back({child, real});
                    PlanFolder(places, child, real, true, plan, modes);
                }
                continue;
            }
            // A file or a link to anything else of that name goes to undo.
            if (existing != fs::file_type::not_found)
                plan.steps.push_back({StepKind::Aside, child});
            plan.steps.push_back({StepKind::Folder, child});
            modes.push_back({StepKind::Mode, child, std::nullopt, mode});
            PlanFolder(places, child, areaRoot, false, plan, modes);
            continue;
        }
        if (existing != fs::file_type::not_found)
            plan.steps.push_back({StepKind::Aside, child});
        if (existsInProfiles) {
            for (const std::string_view suffix : kCompanionSuffixes) {
                fs::path companion = name;
                companion += suffix;
                if (!std::binary_search(stagedNames.begin(), stagedNames.end(), companion) &&
                    inProfiles(companion))
                    plan.steps.push_back({StepKind::Aside, rel / companion});
            }
        }
        plan.steps.push_back({StepKind::Place, child});
    }
}

void MoveCreatingFolders(const fs::path& from, const fs::path& to) {
    if (!Exists(to.parent_path()))
        CreateFolders(to.parent_path());
    platform::MoveNoReplace(from, to);
}

void RemoveFolder(const fs::path& folder) {
    std::error_code error;
    Remove(folder, error);
    if (error)
        throw FileOpError::About("Cannot remove folder", folder, error);
}

} // namespace

Plan MakePlan(const Places& places) {
    Plan plan;
    const fs::file_type root = TypeOf(places.profiles);
    if (root != fs::file_type::directory && root != fs::file_type::not_found)
        throw FileOpError::About("Cannot restore into", places.profiles,
                                 std::make_error_code(std::errc::not_a_directory));
    plan.createsRoot = root == fs::file_type::not_found;
    // Modes come last: a folder without write permission would refuse the
    // entries still to be placed in it.
    std::vector<Step> modes;
    PlanFolder(places, fs::path(), plan.createsRoot ? places.work : places.profiles,
               !plan.createsRoot, plan, modes);
    plan.steps.insert(plan.steps.end(), modes.begin(), modes.end());
    if (Exists(places.beside)) {
        for (const fs::path& name : SortedNames(places.beside)) {
            if (Exists(places.profiles.parent_path() / name))
                plan.steps.push_back({StepKind::BesideAside, name});
            plan.steps.push_back({StepKind::BesidePlace, name});
        }
    }
    return plan;
}

std::optional<ForeignFolder> FindForeignFolder(const Places& places, const Plan& plan) {
    // Each folder once: whether its mode changes too.
    std::map<fs::path, bool> folders;
    const auto need = [&folders](const fs::path& folder, bool mode) {
        const auto known = folders.find(folder);
        if (known != folders.end()) {
            known->second = known->second || mode;
            return;
        }
        // Through a link to a folder too: the entries go there.
        std::error_code error;
        if (fs::is_directory(folder, error))
            folders.emplace(folder, mode);
    };
    for (const Step& step : plan.steps) {
        const fs::path target = places.profiles / step.rel;
        switch (step.kind) {
        case StepKind::Aside:
            need(target.parent_path(), false);
            // A folder moved to another parent has its ".." entry changed.
            need(target, false);
            // Once the swap is done, undo is emptied: a folder that the
            // backup replaces with something else is walked for folders the
            // user could not empty. (One it replaces whole was walked so.)
            if (TypeOf(target) == fs::file_type::directory &&
                TypeOf(places.staging / step.rel) != fs::file_type::directory) {
                std::error_code error;
                for (fs::recursive_directory_iterator it(target, error), end; !error && it != end;
                     it.increment(error))
                    if (it->symlink_status(error).type() == fs::file_type::directory)
                        need(it->path(), false);
            }
            break;
        case StepKind::Folder:
        case StepKind::Place:
            need(target.parent_path(), false);
            break;
        case StepKind::Mode:
            if (step.oldMode)
                need(target, true);
            break;
        case StepKind::BesideAside:
        case StepKind::BesidePlace:
            need(places.profiles.parent_path(), false);
            break;
        }
    }
    // Where each outpost's work folder is made.
    for (const Outpost& outpost : plan.outposts)
        need(PlacesOf(outpost.target).work.parent_path(), false);
    for (const auto& [folder, mode] : folders) {
        const platform::FolderRights rights = platform::RightsOver(folder);
        if (!rights.changeEntries || (mode && !rights.changeMode))
            return ForeignFolder{folder, rights.owner};
    }
    return std::nullopt;
}

std::vector<Places> OutpostsOf(const Places& places) {
    std::vector<Places> outposts;
    const fs::path records = OutpostRecords(places);
    if (TypeOf(records) != fs::file_type::directory)
        return outposts;
    for (const fs::path& name : SortedNames(records)) {
        const std::string target = ReadWholeFile(records / name);
        const fs::path path(std::u8string(target.begin(), target.end()));
        // A record torn by a crash was written before its folder was made.
        if (path.is_absolute() && path.has_filename())
            outposts.push_back(PlacesOf(path));
    }
    return outposts;
}

void PrepareOutposts(const Places& places, const Plan& plan) {
    for (std::size_t index = 0; index < plan.outposts.size(); ++index) {
        const Outpost& outpost = plan.outposts[index];
        const Places elsewhere = PlacesOf(outpost.target);
        const fs::path records = OutpostRecords(places);
        if (!Exists(records))
            platform::CreatePrivateFolder(records);
        const fs::path record = records / std::to_string(index + 1);
        const std::u8string target = outpost.target.u8string();
        platform::WriteFileDurably(record, std::string(target.begin(), target.end()));
        try {
            platform::CreatePrivateFolder(elsewhere.work);
        } catch (const FileOpError&) {
            // Not this restore's: another's, never to be removed by this one.
            std::error_code ignored;
            Remove(record, ignored);
            throw;
        }
        CopyTree(places.staging / outpost.rel, elsewhere.staging);
        platform::SyncFolder(elsewhere.work);
    }
}

void MakeUndoFolders(const Places& places, const Plan& plan) {
    for (const Outpost& outpost : plan.outposts) {
        const Places elsewhere = PlacesOf(outpost.target);
        platform::CreatePrivateFolder(elsewhere.undo);
        platform::SyncFolder(elsewhere.work);
    }
    platform::CreatePrivateFolder(places.undo);
    platform::SyncFolder(places.work);
}

void RollForward(const Places& places, const Plan& plan, platform::Work* work) {
    const Areas areas(places, plan);
    if (plan.createsRoot && !Exists(places.profiles))
        platform::CreatePrivateFolder(places.profiles);
    std::size_t done = 0;
    for (const Step& step : plan.steps) {
        if (work) {
            // Step by step: the bar moves, and a stop is heard at once.
            work->SetPercent(static_cast<int>(done++ * 100 / plan.steps.size()));
            work->ThrowIfStopped();
        }
        const fs::path target = places.profiles / step.rel;
        switch (step.kind) {
        case StepKind::Folder:
            // Private while it fills; its own mode comes with the Mode steps.
            if (!Exists(target))
                platform::CreatePrivateFolder(target);
            else if (TypeOf(target) != fs::file_type::directory)
                throw FileOpError::About("Cannot create folder", target,
                                         std::make_error_code(std::errc::file_exists));
            break;
        case StepKind::Aside:
            if (!Exists(areas.Undo(step.rel)) && Exists(target))
                MoveCreatingFolders(target, areas.Undo(step.rel));
            break;
        case StepKind::Place:
            if (Exists(areas.Staged(step.rel)))
                platform::MoveNoReplace(areas.Staged(step.rel), target);
            break;
        case StepKind::Mode:
            SetMode(target, step.newMode);
            break;
        case StepKind::BesideAside: {
            const fs::path outside = places.profiles.parent_path() / step.rel;
            if (!Exists(places.besideUndo / step.rel) && Exists(outside))
                MoveCreatingFolders(outside, places.besideUndo / step.rel);
            break;
        }
        case StepKind::BesidePlace:
            if (Exists(places.beside / step.rel))
                platform::MoveNoReplace(places.beside / step.rel,
                                        places.profiles.parent_path() / step.rel);
            break;
        }
    }
}

// The entries that went to undo before their place was taken: in the
// profiles folder, and beside it.
struct SetAside {
    std::set<fs::path> inProfiles;
    std::set<fs::path> beside;

    explicit SetAside(const Plan& plan) {
        for (const Step& step : plan.steps) {
            if (step.kind == StepKind::Aside)
                inProfiles.insert(step.rel);
            else if (step.kind == StepKind::BesideAside)
                beside.insert(step.rel);
        }
    }
    bool First(const Step& step) const {
        return (step.kind == StepKind::BesidePlace ? beside : inProfiles).contains(step.rel);
    }
};

std::optional<FileOpError> RollBack(const Places& places, const Plan& plan) {
    const Areas areas(places, plan);
    // Every entry moves back before any folder gets its old mode: a mode
    // that cannot be given back must not keep a file in undo. A folder the
    // swap left without write permission is opened to its owner first.
    for (const Step& step : plan.steps) {
        const fs::path target = places.profiles / step.rel;
        if (step.kind == StepKind::Mode && TypeOf(target) == fs::file_type::directory &&
            (ModeOf(target) & fs::perms::owner_all) != fs::perms::owner_all) {
            try {
                SetMode(target, ModeOf(target) | fs::perms::owner_all);
            } catch (const FileOpError&) {
                // The moves below say whether it mattered.
            }
        }
    }
    const SetAside setAside(plan);
    for (auto step = plan.steps.rbegin(); step != plan.steps.rend(); ++step) {
        const fs::path target = places.profiles / step->rel;
        switch (step->kind) {
        case StepKind::Place:
            // A staged entry leaves staging only by its own step; where the
            // old entry is no longer in undo, what stands is the old one.
            if (!Exists(areas.Staged(step->rel)) && Exists(target) &&
                (!setAside.First(*step) || Exists(areas.Undo(step->rel))))
                platform::MoveNoReplace(target, areas.Staged(step->rel));
            break;
        case StepKind::Aside:
            if (Exists(areas.Undo(step->rel)))
                platform::MoveNoReplace(areas.Undo(step->rel), target);
            break;
        case StepKind::Folder:
            if (TypeOf(target) == fs::file_type::directory)
                RemoveFolder(target);
            break;
        case StepKind::Mode:
            break;
        case StepKind::BesidePlace: {
            const fs::path outside = places.profiles.parent_path() / step->rel;
            if (!Exists(places.beside / step->rel) && Exists(outside) &&
                (!setAside.First(*step) || Exists(places.besideUndo / step->rel)))
                platform::MoveNoReplace(outside, places.beside / step->rel);
            break;
        }
        case StepKind::BesideAside:
            if (Exists(places.besideUndo / step->rel))
                platform::MoveNoReplace(places.besideUndo / step->rel,
                                        places.profiles.parent_path() / step->rel);
            break;
        }
    }
    if (plan.createsRoot && TypeOf(places.profiles) == fs::file_type::directory)
        RemoveFolder(places.profiles);
    // The old modes last; the first folder that refuses is told, once
    // every other has had its own back.
    std::optional<FileOpError> refused;
    for (const Step& step : plan.steps) {
        const fs::path target = places.profiles / step.rel;
        if (step.kind != StepKind::Mode || !step.oldMode ||
            TypeOf(target) != fs::file_type::directory || ModeOf(target) == *step.oldMode)
            continue;
        try {
            SetMode(target, *step.oldMode);
        } catch (const FileOpError& error) {
            if (!refused)
                refused = error;
        }
    }
    return refused;
}

bool IsSettled(const Places& places, const Plan& plan, bool finished) {
    const Areas areas(places, plan);
    if (!finished && plan.createsRoot && Exists(places.profiles))
        return false;
    const SetAside setAside(plan);
    for (const Step& step : plan.steps) {
        const fs::path target = places.profiles / step.rel;
        const fs::path outside = places.profiles.parent_path() / step.rel;
        switch (step.kind) {
        case StepKind::Place:
            if (finished ? Exists(areas.Staged(step.rel)) || !Exists(target)
                         : !Exists(areas.Staged(step.rel)) && Exists(target) &&
                               (!setAside.First(step) || Exists(areas.Undo(step.rel))))
                return false;
            break;
        case StepKind::BesidePlace:
            if (finished ? Exists(places.beside / step.rel) || !Exists(outside)
                         : !Exists(places.beside / step.rel) && Exists(outside) &&
                               (!setAside.First(step) || Exists(places.besideUndo / step.rel)))
                return false;
            break;
        case StepKind::Aside:
            if (!finished && Exists(areas.Undo(step.rel)))
                return false;
            break;
        case StepKind::BesideAside:
            if (!finished && Exists(places.besideUndo / step.rel))
                return false;
            break;
        case StepKind::Folder:
            // A folder the swap made where nothing stood.
            if (!finished && !setAside.First(step) && TypeOf(target) == fs::file_type::directory)
                return false;
            break;
        case StepKind::Mode:
            break;
        }
    }
    return true;
}

// Marks the journal first, so that recovery takes the rest back too. The
// mark is a preference only: rolling forward from any point of a roll back
// is as sound, so a full disk that refuses it is no obstacle.
std::optional<FileOpError> TakeBack(const Places& places, const Plan& plan) {
    try {
        MarkJournal(places.journal, Marker::RollBack);
    } catch (const FileOpError&) {
    }
    return RollBack(places, plan);
}

// The swap is complete: mark it so before undo goes, since a roll forward
// after that would take the new entries for old ones. A journal that cannot
// take the mark goes instead; the work folder then holds nothing to redo.
bool Commit(const Places& places, platform::FileHold& hold) {
    try {
        MarkJournal(places.journal, Marker::Done);
    } catch (const FileOpError&) {
        std::error_code error;
        if (!Remove(places.journal, error) || error)
            return false;
    }
    return RemoveWorkFolder(places, hold, true);
}

// Undo goes first, once its entries are known to be back or no longer
// needed: a work folder without undo tells the next start that nothing of
// the user's is in it. After a swap the journal goes last, so that a
// program killed on the way is still told the restore was finished.
// Otherwise it goes before staging: taking back from a half-removed
// staging folder would move the profile's own entries into it.
// The outposts' work folders go with staging, their undo with undo.
bool RemoveWorkFolder(const Places& places, platform::FileHold& hold, bool swapped) {
    std::vector<Places> outposts;
    try {
        outposts = OutpostsOf(places);
    } catch (const FileOpError&) {
        return false;
    }
    for (const Places& outpost : outposts)
        if (!RemoveAll(outpost.undo))
            return false;
    if (!RemoveAll(places.undo) || !RemoveAll(places.besideUndo))
        return false;
    if (!swapped && !RemoveAll(places.journal))
        return false;
    for (const Places& outpost : outposts)
        if (!RemoveAll(outpost.work))
            return false;
    if (!RemoveAll(places.staging))
        return false;
    std::error_code error;
    for (fs::directory_iterator it(places.work, error), end; !error && it != end;
         it.increment(error)) {
        if (it->path() != places.journal && it->path() != places.lock &&
            it->path() != places.left && !RemoveAll(it->path()))
            return false;
    }
    if (error || !RemoveAll(places.journal))
        return false;
    std::error_code markKept; // the folder's own removal then fails
    platform::RemoveEntry(places.left, markKept);
    hold.Release();
    Remove(places.lock, error);
    Remove(places.work, error);
    return !error;
}

namespace {

// Moves what `undo` holds back to `target`, by the disk alone. What of the
// backup stands in the way goes back to `staging` first; what cannot be
// told apart stays where it is.
void MoveBackFrom(const fs::path& undo, const fs::path& target, const fs::path& staging) {
    for (const fs::path& name : SortedNames(undo)) {
        const fs::path from = undo / name;
        const fs::path to = target / name;
        const fs::path staged = staging / name;
        try {
            const fs::file_type fromType = TypeOf(from);
            const fs::file_type toType = TypeOf(to);
            if (fromType == fs::file_type::directory && toType == fs::file_type::directory) {
                // A folder made in undo to hold a deeper entry.
                MoveBackFrom(from, to, staged);
                continue;
            }
            if (toType == fs::file_type::directory) {
                // A folder of the backup's made where a file stood.
                if (TypeOf(staged) != fs::file_type::directory)
                    continue;
                MoveBackFrom(to, staged, fs::path());
                RemoveFolder(to);
            } else if (toType != fs::file_type::not_found) {
                if (staging.empty() || Exists(staged))
                    continue;
                MoveCreatingFolders(to, staged);
            }
            platform::MoveNoReplace(from, to);
        } catch (const FileOpError&) {
            // Left where it is, and named in the box.
        }
    }
}

} // namespace

void MoveBackByDisk(const Places& places) {
    for (const Places& outpost : OutpostsOf(places))
        if (TypeOf(outpost.undo) == fs::file_type::directory)
            MoveBackFrom(outpost.undo, outpost.profiles, outpost.staging);
    if (TypeOf(places.undo) == fs::file_type::directory)
        MoveBackFrom(places.undo, places.profiles, places.staging);
    if (TypeOf(places.besideUndo) == fs::file_type::directory)
        MoveBackFrom(places.besideUndo, places.profiles.parent_path(), places.beside);
}

} // namespace restore

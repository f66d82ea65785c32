#include "restore/RestoreSwap.h"

#include "platform/FileChanges.h"
#include "platform/FolderEntries.h"
#include "restore/RestoreFiles.h"
#include "restore/RestoreJournal.h"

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
// beside the profiles folder, or, below a link to a folder elsewhere, in the
// work folder beside the link's target.
class Areas {
public:
    Areas(const WorkPaths& paths, const Plan& plan) : paths_(paths) {
        for (const LinkElsewhere& link : plan.linksElsewhere)
            links_.push_back({link.rel, WorkPathsOf(link.target)});
    }
    fs::path Staged(const fs::path& rel) const { return Find(rel, &WorkPaths::staging); }
    fs::path Undo(const fs::path& rel) const { return Find(rel, &WorkPaths::undo); }

private:
    fs::path Find(const fs::path& rel, fs::path WorkPaths::*folder) const {
        // The innermost link that holds the entry.
        const std::pair<fs::path, WorkPaths>* area = nullptr;
        for (const auto& link : links_)
            if (Within(rel, link.first) &&
                (!area || std::distance(link.first.begin(), link.first.end()) >
                              std::distance(area->first.begin(), area->first.end())))
                area = &link;
        if (!area)
            return paths_.*folder / rel;
        return area->second.*folder / rel.lexically_relative(area->first);
    }

    const WorkPaths& paths_;
    std::vector<std::pair<fs::path, WorkPaths>> links_;
};

// Where the work folder names each link's target, one file each, before
// the link's own work folder is made: a start after a kill finds them
// even without a journal.
fs::path ElsewhereRecords(const WorkPaths& paths) {
    return paths.work / "elsewhere";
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

bool IsInnerWorkFolder(const WorkPaths& paths, const Plan& plan, const fs::path& child) {
    if (paths.profiles / child == paths.work)
        return true;
    if (child.filename() != kInnerWorkFolder)
        return false;
    for (const LinkElsewhere& link : plan.linksElsewhere)
        if (link.rel == child.parent_path() &&
            WorkPathsOf(link.target).work == link.target / kInnerWorkFolder)
            return true;
    return false;
}

// `areaRoot`: the folder on whose file system the entries below `rel` are
// staged, the profiles folder or a link's target.
void PlanFolder(const WorkPaths& paths, const fs::path& rel, const fs::path& areaRoot,
                bool existsInProfiles, Plan& plan, std::vector<Step>& modes) {
    const std::vector<fs::path> stagedNames = SortedNames(paths.staging / rel);
    // The log files are looked up among the folders' names, read once, and
    // not one by one on the disk: three names a file, in two trees.
    bool profileNamesRead = false;
    std::optional<std::vector<fs::path>> profileNames;
    const auto inProfiles = [&](const fs::path& name) {
        if (!profileNamesRead) {
            profileNames = NamesIfReadable(paths.profiles / rel);
            profileNamesRead = true;
        }
        if (!profileNames)
            return Exists(paths.profiles / rel / name);
        return std::binary_search(profileNames->begin(), profileNames->end(), name);
    };
    for (const fs::path& name : stagedNames) {
        const fs::path child = rel / name;
        // The work folder inside a profiles folder or link target that is a
        // mount point is this program's own, in a backup only as a leftover
        // of a restore.
        if (IsInnerWorkFolder(paths, plan, child))
            continue;
        const fs::path staged = paths.staging / child;
        const fs::path target = paths.profiles / child;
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
                PlanFolder(paths, child, areaRoot, true, plan, modes);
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
                    PlanFolder(paths, child, areaRoot, true, plan, modes);
                } else {
                    plan.linksElsewhere.push_back({child, real});
                    PlanFolder(paths, child, real, true, plan, modes);
                }
                continue;
            }
            // A file or a link to anything else of that name goes to undo.
            if (existing != fs::file_type::not_found)
                plan.steps.push_back({StepKind::Aside, child});
            plan.steps.push_back({StepKind::Folder, child});
            modes.push_back({StepKind::Mode, child, std::nullopt, mode});
            PlanFolder(paths, child, areaRoot, false, plan, modes);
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

Plan MakePlan(const WorkPaths& paths) {
    Plan plan;
    const fs::file_type root = TypeOf(paths.profiles);
    if (root != fs::file_type::directory && root != fs::file_type::not_found)
        throw FileOpError::About("Cannot restore into", paths.profiles,
                                 std::make_error_code(std::errc::not_a_directory));
    plan.createsRoot = root == fs::file_type::not_found;
    // Modes come last: a folder without write permission would refuse the
    // entries still to be placed in it.
    std::vector<Step> modes;
    PlanFolder(paths, fs::path(), plan.createsRoot ? paths.work : paths.profiles, !plan.createsRoot,
               plan, modes);
    plan.steps.insert(plan.steps.end(), modes.begin(), modes.end());
    if (Exists(paths.parentStaging)) {
        for (const fs::path& name : SortedNames(paths.parentStaging)) {
            if (Exists(paths.profiles.parent_path() / name))
                plan.steps.push_back({StepKind::ParentAside, name});
            plan.steps.push_back({StepKind::ParentPlace, name});
        }
    }
    return plan;
}

std::optional<ForeignFolder> FindForeignFolder(const WorkPaths& paths, const Plan& plan) {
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
        const fs::path target = paths.profiles / step.rel;
        switch (step.kind) {
        case StepKind::Aside:
            need(target.parent_path(), false);
            // A folder moved to another parent has its ".." entry changed.
            need(target, false);
            // Once the swap is done, undo is emptied: a folder that the
            // backup replaces with something else is walked for folders the
            // user could not empty. (One it replaces whole was walked so.)
            if (TypeOf(target) == fs::file_type::directory &&
                TypeOf(paths.staging / step.rel) != fs::file_type::directory) {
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
        case StepKind::ParentAside:
        case StepKind::ParentPlace:
            need(paths.profiles.parent_path(), false);
            break;
        }
    }
    // Where each link's work folder is made.
    for (const LinkElsewhere& link : plan.linksElsewhere)
        need(WorkPathsOf(link.target).work.parent_path(), false);
    for (const auto& [folder, mode] : folders) {
        const platform::FolderRights rights = platform::RightsOver(folder);
        if (!rights.changeEntries || (mode && !rights.changeMode))
            return ForeignFolder{folder, rights.owner};
    }
    return std::nullopt;
}

std::vector<WorkPaths> WorkPathsElsewhere(const WorkPaths& paths) {
    std::vector<WorkPaths> elsewhere;
    const fs::path records = ElsewhereRecords(paths);
    if (TypeOf(records) != fs::file_type::directory)
        return elsewhere;
    for (const fs::path& name : SortedNames(records)) {
        const std::string target = ReadWholeFile(records / name);
        const fs::path path(std::u8string(target.begin(), target.end()));
        // A record torn by a crash was written before its folder was made.
        if (path.is_absolute() && path.has_filename())
            elsewhere.push_back(WorkPathsOf(path));
    }
    return elsewhere;
}

void PrepareWorkElsewhere(const WorkPaths& paths, const Plan& plan) {
    for (std::size_t index = 0; index < plan.linksElsewhere.size(); ++index) {
        const LinkElsewhere& link = plan.linksElsewhere[index];
        const WorkPaths elsewhere = WorkPathsOf(link.target);
        const fs::path records = ElsewhereRecords(paths);
        if (!Exists(records))
            platform::CreatePrivateFolder(records);
        const fs::path record = records / std::to_string(index + 1);
        const std::u8string target = link.target.u8string();
        platform::WriteFileDurably(record, std::string(target.begin(), target.end()));
        try {
            platform::CreatePrivateFolder(elsewhere.work);
        } catch (const FileOpError&) {
            // Not this restore's: another's, never to be removed by this one.
            std::error_code ignored;
            Remove(record, ignored);
            throw;
        }
        CopyTree(paths.staging / link.rel, elsewhere.staging);
        platform::SyncFolder(elsewhere.work);
    }
}

void MakeUndoFolders(const WorkPaths& paths, const Plan& plan) {
    for (const LinkElsewhere& link : plan.linksElsewhere) {
        const WorkPaths elsewhere = WorkPathsOf(link.target);
        platform::CreatePrivateFolder(elsewhere.undo);
        platform::SyncFolder(elsewhere.work);
    }
    platform::CreatePrivateFolder(paths.undo);
    platform::SyncFolder(paths.work);
}

void CarryOut(const WorkPaths& paths, const Plan& plan, platform::Work* work) {
    const Areas areas(paths, plan);
    if (plan.createsRoot && !Exists(paths.profiles))
        platform::CreatePrivateFolder(paths.profiles);
    std::size_t done = 0;
    for (const Step& step : plan.steps) {
        if (work) {
            // Step by step: the bar moves, and a stop is heard at once.
            work->SetPercent(static_cast<int>(done++ * 100 / plan.steps.size()));
            work->ThrowIfStopped();
        }
        const fs::path target = paths.profiles / step.rel;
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
        case StepKind::ParentAside: {
            const fs::path outside = paths.profiles.parent_path() / step.rel;
            if (!Exists(paths.parentUndo / step.rel) && Exists(outside))
                MoveCreatingFolders(outside, paths.parentUndo / step.rel);
            break;
        }
        case StepKind::ParentPlace:
            if (Exists(paths.parentStaging / step.rel))
                platform::MoveNoReplace(paths.parentStaging / step.rel,
                                        paths.profiles.parent_path() / step.rel);
            break;
        }
    }
}

// The entries that went to undo before their place was taken: in the
// profiles folder, and in its parent.
struct SetAside {
    std::set<fs::path> inProfiles;
    std::set<fs::path> inParent;

    explicit SetAside(const Plan& plan) {
        for (const Step& step : plan.steps) {
            if (step.kind == StepKind::Aside)
                inProfiles.insert(step.rel);
            else if (step.kind == StepKind::ParentAside)
                inParent.insert(step.rel);
        }
    }
    bool First(const Step& step) const {
        return (step.kind == StepKind::ParentPlace ? inParent : inProfiles).contains(step.rel);
    }
};

std::optional<FileOpError> TakeBack(const WorkPaths& paths, const Plan& plan) {
    const Areas areas(paths, plan);
    // Every entry moves back before any folder gets its old mode: a mode
    // that cannot be given back must not keep a file in undo. A folder the
    // swap left without write permission is opened to its owner first.
    for (const Step& step : plan.steps) {
        const fs::path target = paths.profiles / step.rel;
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
        const fs::path target = paths.profiles / step->rel;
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
        case StepKind::ParentPlace: {
            const fs::path outside = paths.profiles.parent_path() / step->rel;
            if (!Exists(paths.parentStaging / step->rel) && Exists(outside) &&
                (!setAside.First(*step) || Exists(paths.parentUndo / step->rel)))
                platform::MoveNoReplace(outside, paths.parentStaging / step->rel);
            break;
        }
        case StepKind::ParentAside:
            if (Exists(paths.parentUndo / step->rel))
                platform::MoveNoReplace(paths.parentUndo / step->rel,
                                        paths.profiles.parent_path() / step->rel);
            break;
        }
    }
    if (plan.createsRoot && TypeOf(paths.profiles) == fs::file_type::directory)
        RemoveFolder(paths.profiles);
    // The old modes last; the first folder that refuses is told, once
    // every other has had its own back.
    std::optional<FileOpError> refused;
    for (const Step& step : plan.steps) {
        const fs::path target = paths.profiles / step.rel;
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

bool EntriesInPlace(const WorkPaths& paths, const Plan& plan, bool finished) {
    const Areas areas(paths, plan);
    if (!finished && plan.createsRoot && Exists(paths.profiles))
        return false;
    const SetAside setAside(plan);
    for (const Step& step : plan.steps) {
        const fs::path target = paths.profiles / step.rel;
        const fs::path outside = paths.profiles.parent_path() / step.rel;
        switch (step.kind) {
        case StepKind::Place:
            if (finished ? Exists(areas.Staged(step.rel)) || !Exists(target)
                         : !Exists(areas.Staged(step.rel)) && Exists(target) &&
                               (!setAside.First(step) || Exists(areas.Undo(step.rel))))
                return false;
            break;
        case StepKind::ParentPlace:
            if (finished ? Exists(paths.parentStaging / step.rel) || !Exists(outside)
                         : !Exists(paths.parentStaging / step.rel) && Exists(outside) &&
                               (!setAside.First(step) || Exists(paths.parentUndo / step.rel)))
                return false;
            break;
        case StepKind::Aside:
            if (!finished && Exists(areas.Undo(step.rel)))
                return false;
            break;
        case StepKind::ParentAside:
            if (!finished && Exists(paths.parentUndo / step.rel))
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
// mark is a preference only: carrying the plan out from any point of a
// taking back is as sound, so a full disk that refuses it is no obstacle.
std::optional<FileOpError> MarkAndTakeBack(const WorkPaths& paths, const Plan& plan) {
    try {
        MarkJournal(paths.journal, Marker::TakeBack);
    } catch (const FileOpError&) {
    }
    return TakeBack(paths, plan);
}

// The swap is complete: mark it so before undo goes, since carrying the
// plan out again after that would take the new entries for old ones. A journal that cannot
// take the mark goes instead; the work folder then holds nothing to redo.
bool Commit(const WorkPaths& paths, platform::FileHold& hold) {
    try {
        MarkJournal(paths.journal, Marker::Done);
    } catch (const FileOpError&) {
        std::error_code error;
        if (!Remove(paths.journal, error) || error)
            return false;
    }
    return RemoveWorkFolder(paths, hold, true);
}

// Undo goes first, once its entries are known to be back or no longer
// needed: a work folder without undo tells the next start that nothing of
// the user's is in it. After a swap the journal goes last, so that a
// program killed on the way is still told the restore was finished.
// Otherwise it goes before staging: taking back from a half-removed
// staging folder would move the profile's own entries into it.
// The work folders elsewhere go with staging, their undo with undo.
bool RemoveWorkFolder(const WorkPaths& paths, platform::FileHold& hold, bool swapped) {
    std::vector<WorkPaths> elsewhere;
    try {
        elsewhere = WorkPathsElsewhere(paths);
    } catch (const FileOpError&) {
        return false;
    }
    for (const WorkPaths& other : elsewhere)
        if (!RemoveAll(other.undo))
            return false;
    if (!RemoveAll(paths.undo) || !RemoveAll(paths.parentUndo))
        return false;
    if (!swapped && !RemoveAll(paths.journal))
        return false;
    for (const WorkPaths& other : elsewhere)
        if (!RemoveAll(other.work))
            return false;
    if (!RemoveAll(paths.staging))
        return false;
    std::error_code error;
    for (fs::directory_iterator it(paths.work, error), end; !error && it != end;
         it.increment(error)) {
        if (it->path() != paths.journal && it->path() != paths.lock && it->path() != paths.left &&
            !RemoveAll(it->path()))
            return false;
    }
    if (error || !RemoveAll(paths.journal))
        return false;
    std::error_code markKept; // the folder's own removal then fails
    platform::RemoveEntry(paths.left, markKept);
    hold.Release();
    Remove(paths.lock, error);
    Remove(paths.work, error);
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
            // Left where it is; WorkFolderContents names it.
        }
    }
}

} // namespace

void MoveBackByDisk(const WorkPaths& paths) {
    for (const WorkPaths& other : WorkPathsElsewhere(paths))
        if (TypeOf(other.undo) == fs::file_type::directory)
            MoveBackFrom(other.undo, other.profiles, other.staging);
    if (TypeOf(paths.undo) == fs::file_type::directory)
        MoveBackFrom(paths.undo, paths.profiles, paths.staging);
    if (TypeOf(paths.parentUndo) == fs::file_type::directory)
        MoveBackFrom(paths.parentUndo, paths.profiles.parent_path(), paths.parentStaging);
}

} // namespace restore

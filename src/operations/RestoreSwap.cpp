#include "operations/RestoreSwap.h"

#include "operations/RestoreFiles.h"
#include "operations/RestoreJournal.h"

#include <string_view>

namespace operations::restore {

namespace {

namespace fs = std::filesystem;
using platform::FileOpError;

// SQLite's companions of a database: a stale log beside a restored database
// would be applied to it at the next open.
constexpr std::string_view kCompanionSuffixes[] = {"-wal", "-shm", "-journal"};

void PlanFolder(const Places& places, const fs::path& rel, bool existsInProfiles, Plan& plan,
                std::vector<Step>& modes) {
    for (const fs::path& name : SortedNames(places.staging / rel)) {
        const fs::path child = rel / name;
        const fs::path staged = places.staging / child;
        const fs::path target = places.profiles / child;
        const fs::file_type existing = existsInProfiles ? TypeOf(target) : fs::file_type::not_found;
        if (TypeOf(staged) == fs::file_type::directory) {
            const fs::perms mode = ModeOf(staged);
            if (existing == fs::file_type::directory) {
                const fs::perms old = ModeOf(target);
                if (old != mode)
                    modes.push_back({StepKind::Mode, child, old, mode});
                PlanFolder(places, child, true, plan, modes);
                continue;
            }
            // A file or link (to a folder too) of that name goes to undo.
            if (existing != fs::file_type::not_found)
                plan.steps.push_back({StepKind::Aside, child});
            plan.steps.push_back({StepKind::Folder, child});
            modes.push_back({StepKind::Mode, child, std::nullopt, mode});
            PlanFolder(places, child, false, plan, modes);
            continue;
        }
        if (existing != fs::file_type::not_found)
            plan.steps.push_back({StepKind::Aside, child});
        if (existsInProfiles) {
            for (const std::string_view suffix : kCompanionSuffixes) {
                fs::path companion = child;
                companion += suffix;
                if (!Exists(places.staging / companion) && Exists(places.profiles / companion))
                    plan.steps.push_back({StepKind::Aside, companion});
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
    PlanFolder(places, fs::path(), !plan.createsRoot, plan, modes);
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

void RollForward(const Places& places, const Plan& plan) {
    if (plan.createsRoot && !Exists(places.profiles))
        platform::CreatePrivateFolder(places.profiles);
    for (const Step& step : plan.steps) {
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
            if (!Exists(places.undo / step.rel) && Exists(target))
                MoveCreatingFolders(target, places.undo / step.rel);
            break;
        case StepKind::Place:
            if (Exists(places.staging / step.rel))
                platform::MoveNoReplace(places.staging / step.rel, target);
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

void RollBack(const Places& places, const Plan& plan) {
    // Folders get back a mode that lets entries move out of them first.
    for (const Step& step : plan.steps) {
        const fs::path target = places.profiles / step.rel;
        if (step.kind == StepKind::Mode && TypeOf(target) == fs::file_type::directory)
            SetMode(target, step.oldMode.value_or(fs::perms::owner_all));
    }
    for (auto step = plan.steps.rbegin(); step != plan.steps.rend(); ++step) {
        const fs::path target = places.profiles / step->rel;
        switch (step->kind) {
        case StepKind::Place:
            // A staged entry leaves staging only by its own step.
            if (!Exists(places.staging / step->rel) && Exists(target))
                platform::MoveNoReplace(target, places.staging / step->rel);
            break;
        case StepKind::Aside:
            if (Exists(places.undo / step->rel))
                platform::MoveNoReplace(places.undo / step->rel, target);
            break;
        case StepKind::Folder:
            if (TypeOf(target) == fs::file_type::directory)
                RemoveFolder(target);
            break;
        case StepKind::Mode:
            break;
        case StepKind::BesidePlace: {
            const fs::path outside = places.profiles.parent_path() / step->rel;
            if (!Exists(places.beside / step->rel) && Exists(outside))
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
}

// Marks the journal first, so that recovery takes the rest back too. The
// mark is a preference only: rolling forward from any point of a roll back
// is as sound, so a full disk that refuses it is no obstacle.
void TakeBack(const Places& places, const Plan& plan) {
    try {
        MarkJournal(places.journal, Marker::RollBack);
    } catch (const FileOpError&) {
    }
    RollBack(places, plan);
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

// After a swap the journal goes last, so that a program killed on the way
// is still told the restore was finished. Otherwise it goes first: once it
// is gone nothing is taken back any more, and taking back from a
// half-removed staging folder would move the profile's own entries into it.
bool RemoveWorkFolder(const Places& places, platform::FileHold& hold, bool swapped) {
    if (!swapped && !RemoveAll(places.journal))
        return false;
    if (!RemoveAll(places.undo) || !RemoveAll(places.staging))
        return false;
    std::error_code error;
    for (fs::directory_iterator it(places.work, error), end; !error && it != end;
         it.increment(error)) {
        if (it->path() != places.journal && it->path() != places.lock && !RemoveAll(it->path()))
            return false;
    }
    if (error || !RemoveAll(places.journal))
        return false;
    hold.Release();
    Remove(places.lock, error);
    Remove(places.work, error);
    return !error;
}

} // namespace operations::restore

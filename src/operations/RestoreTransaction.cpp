#include "operations/RestoreTransaction.h"

#include "platform/Paths.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>
#include <stdexcept>
#include <string_view>
#include <type_traits>

namespace operations {

namespace {

namespace fs = std::filesystem;
using platform::FileOpError;

constexpr std::string_view kJournalHeader = "corvane restore journal 1";
// SQLite's companions of a database: a stale log beside a restored database
// would be applied to it at the next open.
constexpr std::string_view kCompanionSuffixes[] = {"-wal", "-shm", "-journal"};

struct Places {
    fs::path profiles;
    fs::path work;
    fs::path staging;
    fs::path undo;
    fs::path journal;
    fs::path lock;
};

fs::path ResolvedProfiles(const std::u16string& profilesFolder) {
    const fs::path given = platform::ToPath(profilesFolder);
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(given, error);
    if (error)
        resolved = fs::absolute(given, error).lexically_normal();
    if (!resolved.has_filename())
        resolved = resolved.parent_path();
    if (error || !resolved.has_filename() || !resolved.has_parent_path())
        throw FileOpError::About("Cannot restore into", given,
                                 std::make_error_code(std::errc::invalid_argument));
    return resolved;
}

Places PlacesOf(const fs::path& profiles) {
    fs::path name = ".";
    name += profiles.filename();
    name += ".corvane-restore";
    const fs::path work = profiles.parent_path() / name;
    return {profiles, work, work / "staging", work / "undo", work / "journal", work / "lock"};
}

// The type of what stands at the path, links not followed.
fs::file_type TypeOf(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (status.type() == fs::file_type::none)
        throw FileOpError::About("Cannot read", path, error);
    return status.type();
}

bool Exists(const fs::path& path) {
    return TypeOf(path) != fs::file_type::not_found;
}

fs::perms ModeOf(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (error)
        throw FileOpError::About("Cannot read", path, error);
    return status.permissions() & fs::perms::mask;
}

void SetMode(const fs::path& folder, fs::perms mode) {
    if (TypeOf(folder) != fs::file_type::directory)
        throw FileOpError::About("Cannot change the mode of", folder,
                                 std::make_error_code(std::errc::not_a_directory));
    std::error_code error;
    fs::permissions(folder, mode, fs::perm_options::replace, error);
    if (error)
        throw FileOpError::About("Cannot change the mode of", folder, error);
}

std::vector<fs::path> SortedNames(const fs::path& folder) {
    std::vector<fs::path> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename());
    if (error)
        throw FileOpError::About("Cannot read folder", folder, error);
    std::sort(names.begin(), names.end());
    return names;
}

// Best effort: false when something stays.
bool RemoveAll(const fs::path& path) {
    std::error_code error;
    fs::remove_all(path, error);
    return !error;
}

// ---- The plan of a swap, and its journal ----------------------------------

enum class StepKind { Folder, Aside, Place, Mode };

struct Step {
    StepKind kind;
    fs::path rel;                                    // below the profiles folder
    std::optional<fs::perms> oldMode = std::nullopt; // Mode of a folder that existed
    fs::perms newMode = fs::perms::none;
};

struct Plan {
    bool createsRoot = false;
    std::vector<Step> steps;
};

enum class Marker { None, RollBack, Done };

struct Journal {
    Plan plan;
    Marker marker = Marker::None;
};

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
    return plan;
}

// Names are written unit by unit of the system's own form (bytes on Linux,
// UTF-16 on Windows), so that any name survives; what is not plain printable
// ASCII becomes %XX (%XXXX on Windows).
using Unit = fs::path::value_type;
using UnsignedUnit = std::make_unsigned_t<Unit>;
constexpr int kHexDigits = static_cast<int>(sizeof(Unit) * 2);

std::string EncodeName(const fs::path& rel) {
    std::string text;
    for (const Unit unit : rel.native()) {
        const auto code = static_cast<UnsignedUnit>(unit);
        if (code > 0x20 && code < 0x7F && code != '%') {
            text += static_cast<char>(code);
            continue;
        }
        text += '%';
        for (int digit = kHexDigits - 1; digit >= 0; --digit)
            text += "0123456789abcdef"[(code >> (4 * digit)) & 0xF];
    }
    return text;
}

std::optional<fs::path> DecodeName(std::string_view text) {
    fs::path::string_type name;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            name += static_cast<Unit>(text[i]);
            continue;
        }
        if (i + kHexDigits >= text.size())
            return std::nullopt;
        UnsignedUnit code = 0;
        for (int digit = 0; digit < kHexDigits; ++digit) {
            const char c = text[++i];
            const int value = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                     : -1;
            if (value < 0)
                return std::nullopt;
            code = static_cast<UnsignedUnit>((code << 4) | value);
        }
        name += static_cast<Unit>(code);
    }
    if (name.empty())
        return std::nullopt;
    return fs::path(name);
}

std::string ModeText(fs::perms mode) {
    char text[16];
    std::snprintf(text, sizeof text, "%o", static_cast<unsigned>(mode));
    return text;
}

std::optional<fs::perms> ParseMode(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    unsigned value = 0;
    for (const char c : text) {
        if (c < '0' || c > '7' || value > 07777)
            return std::nullopt;
        value = value * 8 + static_cast<unsigned>(c - '0');
    }
    return static_cast<fs::perms>(value) & fs::perms::mask;
}

std::string JournalText(const Plan& plan) {
    std::string text =
        std::string(kJournalHeader) + "\nroot " + (plan.createsRoot ? "1" : "0") + '\n';
    for (const Step& step : plan.steps) {
        switch (step.kind) {
        case StepKind::Folder:
            text += "folder " + EncodeName(step.rel);
            break;
        case StepKind::Aside:
            text += "aside " + EncodeName(step.rel);
            break;
        case StepKind::Place:
            text += "place " + EncodeName(step.rel);
            break;
        case StepKind::Mode:
            text += "mode " + EncodeName(step.rel) + ' ' +
                    (step.oldMode ? ModeText(*step.oldMode) : std::string("-")) + ' ' +
                    ModeText(step.newMode);
            break;
        }
        text += '\n';
    }
    return text + "end\n";
}

std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    while (!line.empty()) {
        const std::size_t end = std::min(line.find(' '), line.size());
        words.push_back(line.substr(0, end));
        line.remove_prefix(std::min(end + 1, line.size()));
    }
    return words;
}

// Nothing when there is no complete journal: the swap never began. Throws
// when a complete one cannot be read: it must not be guessed at.
std::optional<Journal> ReadJournal(const fs::path& file) {
    if (!Exists(file))
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    if (!in.good() && !in.eof())
        throw FileOpError::About("Cannot read", file, std::make_error_code(std::errc::io_error));
    if (text.find("\nend\n") == std::string::npos)
        return std::nullopt;
    const auto broken = [&file] {
        return FileOpError::About("Cannot make sense of the restore journal", file,
                                  std::make_error_code(std::errc::illegal_byte_sequence));
    };

    const std::string header = std::string(kJournalHeader) + '\n';
    if (text.compare(0, header.size(), header) != 0)
        throw broken();

    Journal journal;
    bool ended = false;
    std::string_view rest = std::string_view(text).substr(header.size());
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos)
            break; // a mark cut short counts as none
        const std::vector<std::string_view> words = Words(rest.substr(0, end));
        rest.remove_prefix(end + 1);
        const std::string_view kind = words.empty() ? std::string_view() : words[0];
        if (ended) {
            if (kind == "rollback")
                journal.marker = Marker::RollBack;
            else if (kind == "done")
                journal.marker = Marker::Done;
            continue;
        }
        if (kind == "end") {
            ended = true;
            continue;
        }
        if (kind == "root" && words.size() == 2) {
            journal.plan.createsRoot = words[1] == "1";
            continue;
        }
        const std::optional<fs::path> rel =
            words.size() >= 2 ? DecodeName(words[1]) : std::optional<fs::path>();
        if (!rel || rel->has_root_path() ||
            std::find(rel->begin(), rel->end(), fs::path("..")) != rel->end())
            throw broken();
        if (kind == "folder" && words.size() == 2)
            journal.plan.steps.push_back({StepKind::Folder, *rel});
        else if (kind == "aside" && words.size() == 2)
            journal.plan.steps.push_back({StepKind::Aside, *rel});
        else if (kind == "place" && words.size() == 2)
            journal.plan.steps.push_back({StepKind::Place, *rel});
        else if (kind == "mode" && words.size() == 4) {
            const std::optional<fs::perms> newMode = ParseMode(words[3]);
            const std::optional<fs::perms> oldMode = ParseMode(words[2]);
            if (!newMode || (!oldMode && words[2] != "-"))
                throw broken();
            journal.plan.steps.push_back({StepKind::Mode, *rel, oldMode, *newMode});
        } else
            throw broken();
    }
    if (!ended)
        throw broken();
    return journal;
}

// ---- Carrying a plan out, and taking it back -------------------------------
// Both look at what stands where before each step, so that either can run
// again from any point at which a killed program stopped.

void MoveCreatingFolders(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::create_directories(to.parent_path(), error);
    if (error)
        throw FileOpError::About("Cannot create folder", to.parent_path(), error);
    platform::MoveNoReplace(from, to);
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
            if (TypeOf(target) == fs::file_type::directory) {
                std::error_code error;
                fs::remove(target, error);
                if (error)
                    throw FileOpError::About("Cannot remove folder", target, error);
            }
            break;
        case StepKind::Mode:
            break;
        }
    }
    if (plan.createsRoot && TypeOf(places.profiles) == fs::file_type::directory) {
        std::error_code error;
        fs::remove(places.profiles, error);
        if (error)
            throw FileOpError::About("Cannot remove folder", places.profiles, error);
    }
}

// Removes the work folder. False when something stays; the next start
// tries again. After a swap the journal goes last, so that a program killed
// on the way is still told the restore was finished. Otherwise it goes
// first: once it is gone nothing is taken back any more, and taking back
// from a half-removed staging folder would move the profile's own entries
// into it.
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
    fs::remove(places.lock, error);
    fs::remove(places.work, error);
    return !error;
}

// The swap is complete: mark it so before undo goes, since a roll forward
// after that would take the new entries for old ones. A journal that cannot
// take the mark goes instead; the work folder then holds nothing to redo.
bool Commit(const Places& places, platform::FileHold& hold) {
    try {
        platform::AppendFileDurably(places.journal, "done\n");
    } catch (const FileOpError&) {
        std::error_code error;
        if (!fs::remove(places.journal, error) || error)
            return false;
    }
    return RemoveWorkFolder(places, hold, true);
}

// Marks the journal first, so that recovery takes the rest back too. The
// mark is a preference only: rolling forward from any point of a roll back
// is as sound, so a full disk that refuses it is no obstacle.
void TakeBack(const Places& places, const Plan& plan) {
    try {
        platform::AppendFileDurably(places.journal, "rollback\n");
    } catch (const FileOpError&) {
    }
    RollBack(places, plan);
}

} // namespace

std::uint64_t SpaceNeededFor(const archiver::ArchiveListing& listing) {
    constexpr std::uint64_t kBlock = 4096;
    constexpr std::uint64_t kJournalRoom = 1 << 20;
    const std::uint64_t overhead = 2 * kBlock * listing.entries.size() + kJournalRoom;
    // A listing's sizes are the backup's word and may be near the largest
    // number: the sum must not wrap round to a small need.
    constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
    return listing.unpackedSize > kMost - overhead ? kMost : listing.unpackedSize + overhead;
}

std::uint64_t FreeSpaceForRestore(const std::u16string& profilesFolder) {
    fs::path folder = ResolvedProfiles(profilesFolder);
    while (folder.has_relative_path() && TypeOf(folder) != fs::file_type::directory)
        folder = folder.parent_path();
    return platform::FreeSpace(folder);
}

RecoveryOutcome RecoverUnfinishedRestore(const std::u16string& profilesFolder) {
    const Places places = PlacesOf(ResolvedProfiles(profilesFolder));
    if (TypeOf(places.work) != fs::file_type::directory)
        return RecoveryOutcome::None;
    std::optional<platform::FileHold> hold = platform::FileHold::TryTake(places.lock);
    if (!hold)
        return RecoveryOutcome::None; // a running restore's own

    const std::optional<Journal> journal = ReadJournal(places.journal);
    RecoveryOutcome outcome = RecoveryOutcome::RolledBack;
    if (!journal) {
        // Killed before the swap began: the profiles folder is untouched.
        // Without staging there is nothing to tell: killed as the work
        // folder was made, or as the last of it went.
        if (!Exists(places.staging))
            outcome = RecoveryOutcome::None;
    } else if (journal->marker == Marker::Done) {
        outcome = RecoveryOutcome::Finished;
    } else if (journal->marker == Marker::RollBack) {
        RollBack(places, journal->plan);
    } else {
        // The staged tree had passed its checks and the swap began.
        try {
            RollForward(places, journal->plan);
            outcome = RecoveryOutcome::Finished;
        } catch (const FileOpError&) {
            TakeBack(places, journal->plan);
        }
    }
    const bool finished = outcome == RecoveryOutcome::Finished;
    const bool removed = finished && journal->marker != Marker::Done
                             ? Commit(places, *hold)
                             : RemoveWorkFolder(places, *hold, finished);
    if (!removed)
        throw FileOpError::About("Cannot remove folder", places.work,
                                 std::make_error_code(std::errc::directory_not_empty));
    return outcome;
}

RestoreTransaction::RestoreTransaction(const std::u16string& profilesFolder)
    : profiles_(ResolvedProfiles(profilesFolder)), work_(PlacesOf(profiles_).work) {
    const Places places = PlacesOf(profiles_);
    for (fs::path parent = profiles_.parent_path(); !Exists(parent); parent = parent.parent_path())
        createdParents_.insert(createdParents_.begin(), parent);
    for (const fs::path& parent : createdParents_) {
        std::error_code error;
        fs::create_directory(parent, error);
        if (error) {
            Abort();
            throw FileOpError::About("Cannot create folder", parent, error);
        }
    }
    try {
        platform::CreatePrivateFolder(work_);
    } catch (const FileOpError& error) {
        const bool exists = Exists(work_);
        Abort();
        if (!exists)
            throw;
        throw FileOpError("Another restore of the profiles folder is under way, or an "
                          "unfinished one is left in \"" +
                              FileOpError::DisplayName(work_) + "\".",
                          error.Code());
    }
    try {
        std::optional<platform::FileHold> taken = platform::FileHold::TryTake(places.lock);
        if (!taken) {
            // Taken away by a recovery at another program's start.
            state_ = State::Settled;
            throw FileOpError::About("Cannot lock", places.lock,
                                     std::make_error_code(std::errc::device_or_resource_busy));
        }
        hold_.emplace(std::move(*taken));
        platform::CreatePrivateFolder(places.staging);
    } catch (...) {
        Abort();
        throw;
    }
}

RestoreTransaction::~RestoreTransaction() {
    Abort();
}

std::u16string RestoreTransaction::StagingFolder() const {
    return platform::FromPath(PlacesOf(profiles_).staging);
}

std::optional<std::u16string>
RestoreTransaction::CheckStagedTree(const archiver::ArchiveListing& listing) {
    if (state_ == State::Settled)
        throw std::logic_error("CheckStagedTree after the restore was settled");
    const Places places = PlacesOf(profiles_);

    // 7-Zip writes below its output folder only; anything else here came
    // from an entry that climbed out of it.
    for (const fs::path& name : SortedNames(work_)) {
        if (work_ / name != places.staging && work_ / name != places.lock)
            return kStrayWriteReason;
    }
    if (TypeOf(places.staging) != fs::file_type::directory)
        return kStrayWriteReason;

    // 7-Zip strips `..` and roots from names as it extracts, so the names it
    // was given are only seen in the listing.
    std::set<std::u16string> links;
    for (const archiver::ArchiveEntry& entry : listing.entries) {
        if (archiver::IsUnsafeEntryPath(entry.path))
            return kUnsafeNameReason;
        if (entry.symlink) {
            std::u16string path = entry.path;
            std::replace(path.begin(), path.end(), u'\\', u'/');
            links.insert(path);
        }
    }
    // An entry below a link would be written wherever the link points.
    for (const archiver::ArchiveEntry& entry : listing.entries) {
        std::u16string path = entry.path;
        std::replace(path.begin(), path.end(), u'\\', u'/');
        for (std::size_t slash = path.find(u'/'); slash != std::u16string::npos;
             slash = path.find(u'/', slash + 1)) {
            if (links.count(path.substr(0, slash)))
                return kOutsideLinkReason;
        }
    }

    std::error_code error;
    for (fs::recursive_directory_iterator it(places.staging, error), end; !error && it != end;
         it.increment(error)) {
        const fs::file_type type = it->symlink_status(error).type();
        if (error)
            break;
        if (type == fs::file_type::directory || type == fs::file_type::regular)
            continue;
        if (type != fs::file_type::symlink)
            return kSpecialFileReason;
        const fs::path rel = it->path().lexically_relative(places.staging);
        const fs::path target = fs::read_symlink(it->path(), error);
        if (error)
            break;
        if (target.empty() || target.has_root_name() || target.has_root_directory())
            return kOutsideLinkReason;
        // Resolved by its text against the link's own place. `..` out of a
        // link would go up from wherever that link points: refused too.
        const fs::path folder = rel.parent_path();
        std::vector<fs::path> place(folder.begin(), folder.end());
        for (const fs::path& part : target) {
            if (part.empty() || part == ".")
                continue;
            if (part != "..") {
                place.push_back(part);
                continue;
            }
            if (place.empty())
                return kOutsideLinkReason;
            fs::path climbed;
            for (const fs::path& each : place)
                climbed /= each;
            std::error_code loop;
            const fs::file_type staged = fs::symlink_status(places.staging / climbed, loop).type();
            // A place reached through a loop of links is nowhere: refused too.
            if (loop == std::errc::too_many_symbolic_link_levels)
                return kOutsideLinkReason;
            if (staged == fs::file_type::none)
                throw FileOpError::About("Cannot read", places.staging / climbed, loop);
            if (staged == fs::file_type::symlink ||
                (staged == fs::file_type::not_found &&
                 TypeOf(places.profiles / climbed) == fs::file_type::symlink))
                return kOutsideLinkReason;
            place.pop_back();
        }
    }
    if (error)
        throw FileOpError::About("Cannot read folder", places.staging, error);
    state_ = State::Checked;
    return std::nullopt;
}

void RestoreTransaction::Swap() {
    if (state_ != State::Checked)
        throw std::logic_error("Swap without a passed check of the staged tree");
    const Places places = PlacesOf(profiles_);
    try {
        const Plan plan = MakePlan(places);
        platform::WriteFileDurably(places.journal, JournalText(plan));
        platform::SyncFolder(work_);
        RollForward(places, plan);
    } catch (...) {
        Abort();
        throw;
    }
    state_ = State::Settled;
    Commit(places, *hold_);
}

void RestoreTransaction::Abort() noexcept {
    if (state_ == State::Settled)
        return;
    state_ = State::Settled;
    try {
        const Places places = PlacesOf(profiles_);
        if (hold_) {
            // Only a swap that began has a complete journal.
            if (const std::optional<Journal> journal = ReadJournal(places.journal))
                TakeBack(places, journal->plan);
            if (!RemoveWorkFolder(places, *hold_, false))
                return;
        }
        for (auto parent = createdParents_.rbegin(); parent != createdParents_.rend(); ++parent) {
            std::error_code error;
            fs::remove(*parent, error);
        }
    } catch (...) {
        // What stays is settled by the recovery at the next start.
    }
}

} // namespace operations

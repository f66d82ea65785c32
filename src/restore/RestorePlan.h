#pragma once
// The plan of a swap: the steps that put a checked staged tree into the
// profiles folder, in order. RestoreSwap makes it and carries it out or
// takes it back; RestoreJournal writes it down before the first step.

#include <filesystem>
#include <optional>
#include <vector>

namespace restore {

enum class StepKind {
    Folder, // a folder made
    Aside,  // what stands there moved to undo
    Place,  // the staged entry moved in
    Mode,   // a folder given its mode, after everything is in it
    // The same as Aside and Place for a file in the profiles folder's parent.
    ParentAside,
    ParentPlace,
};

struct Step {
    StepKind kind;
    std::filesystem::path rel; // below the profiles folder, or its parent for Parent steps
    std::optional<std::filesystem::perms> oldMode = std::nullopt; // Mode of a folder that existed
    std::filesystem::perms newMode = std::filesystem::perms::none;
    bool operator==(const Step&) const = default;
};

// A link in the profiles folder to a folder elsewhere, on another file
// system: its entries are staged and set aside in a work folder beside that
// folder, as nothing can be renamed across file systems.
struct LinkElsewhere {
    std::filesystem::path rel;    // the link, below the profiles folder
    std::filesystem::path target; // the folder it points to, absolute
    bool operator==(const LinkElsewhere&) const = default;
};

struct Plan {
    bool createsRoot = false; // the profiles folder itself is made
    std::vector<Step> steps;
    std::vector<LinkElsewhere> linksElsewhere;
    bool operator==(const Plan&) const = default;
};

} // namespace restore

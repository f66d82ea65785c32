#pragma once
// The journal of a swap: its plan, written whole before the first step, and
// later a mark that the swap was done or is being taken back. It is what a
// killed program leaves for the next start, so reading it must cope with
// anything a crash or a damaged disk leaves. Each line carries a checksum,
// so a torn or altered line is seen for what it is; only a journal read in
// full, every line whole, says what the swap did.
//
// The text, one line each, every line led by the CRC-32 of the rest of it
// in 8 hex digits and a space (names as EncodeName writes them). The words
// are those of the journals already on disks, whatever the code calls them:
//   corvane restore journal 2
//   root 0|1                  the profiles folder is made
//   outpost NAME TARGET       a link to a folder elsewhere (LinkElsewhere)
//   folder NAME | aside NAME | place NAME | mode NAME OLD|- NEW (octal)
//   beside-aside NAME | beside-place NAME   ParentAside, ParentPlace
//   end
//   rollback | done           appended later (Marker::TakeBack, Marker::Done);
//                             the last one counts

#include "restore/RestorePlan.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace restore {

enum class Marker { None, TakeBack, Done };

struct Journal {
    Plan plan;
    Marker marker = Marker::None;
    bool operator==(const Journal&) const = default;
};

enum class JournalState {
    Incomplete, // no end line: cut short while written
    Broken,     // a torn or altered line, or not as this program writes it
    Complete,
};

struct ParsedJournal {
    JournalState state = JournalState::Incomplete;
    Journal journal; // when Complete
};

std::string JournalText(const Plan& plan);
ParsedJournal ParseJournal(std::string_view text);

// Writes the journal and puts its name on the disk. Throws platform::FileOpError.
void WriteJournal(const std::filesystem::path& file, const Plan& plan);
// Appends the marker's line. Throws platform::FileOpError.
void MarkJournal(const std::filesystem::path& file, Marker marker);
// Nothing when there is no journal read in full (missing, cut short, torn,
// altered): what the swap did must then be told from the disk. Throws
// platform::FileOpError when the file cannot be read.
std::optional<Journal> ReadJournal(const std::filesystem::path& file);

} // namespace restore

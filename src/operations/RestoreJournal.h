#pragma once
// The journal of a swap: its plan, written whole before the first step, and
// later a mark that the swap was done or is being taken back. It is what a
// killed program leaves for the next start, so reading it must cope with
// anything a crash leaves: a journal cut short means the swap never began.
//
// The text, one line each (names as EncodeName writes them):
//   corvane restore journal 1
//   root 0|1                  the profiles folder is made
//   folder NAME | aside NAME | place NAME | mode NAME OLD|- NEW (octal)
//   end
//   rollback | done           appended later; the last one counts

#include "operations/RestorePlan.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace operations::restore {

enum class Marker { None, RollBack, Done };

struct Journal {
    Plan plan;
    Marker marker = Marker::None;
    bool operator==(const Journal&) const = default;
};

enum class JournalState {
    Incomplete, // no end line: cut short while written, the swap never began
    Broken,     // complete, but not as this program writes it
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
// Nothing when there is no complete journal (missing, or cut short): the
// swap never began. Throws platform::FileOpError when a complete one cannot
// be read or is broken: it must not be guessed at.
std::optional<Journal> ReadJournal(const std::filesystem::path& file);

} // namespace operations::restore

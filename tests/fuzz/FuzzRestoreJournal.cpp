// The reader of the restore's journal, which a crash may leave in any state
// and the next start reads. Whatever it accepts names paths below the
// profiles folder only, and comes back the same when written again; that
// journal, cut short anywhere while written, never reads as complete.

#include "FuzzCheck.h"
#include "restore/RestoreJournal.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace restore;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ParsedJournal parsed = ParseJournal(text);
    if (parsed.state != JournalState::Complete)
        return 0;

    for (const Step& step : parsed.journal.plan.steps) {
        FUZZ_REQUIRE(!step.rel.empty() && step.rel.is_relative() && !step.rel.has_root_path());
        FUZZ_REQUIRE(std::find(step.rel.begin(), step.rel.end(), "..") == step.rel.end());
    }

    const std::string written = JournalText(parsed.journal.plan);
    const ParsedJournal again = ParseJournal(written);
    FUZZ_REQUIRE(again.state == JournalState::Complete);
    FUZZ_REQUIRE(again.journal.plan == parsed.journal.plan);
    FUZZ_REQUIRE(again.journal.marker == Marker::None);

    // Up to its last line break it is not yet a journal.
    const std::size_t cut = size % written.size();
    FUZZ_REQUIRE(ParseJournal(std::string_view(written).substr(0, cut)).state ==
                 JournalState::Incomplete);
    return 0;
}

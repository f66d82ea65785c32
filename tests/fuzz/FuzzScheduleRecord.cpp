// The reader of the daily backup's record of the files it wrote, which a
// crash or a hand may leave in any state and every run reads before it
// removes anything. Whatever it accepts has an identity and a name, and
// comes back the same when written again.

#include "FuzzCheck.h"
#include "schedule/ScheduleRecord.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using schedule::ReadScheduleRecord;
using schedule::RecordedBackup;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<RecordedBackup> read = ReadScheduleRecord(text);
    for (const RecordedBackup& backup : read)
        FUZZ_REQUIRE(!backup.identity.empty() && !backup.file.empty());

    const std::vector<RecordedBackup> again =
        ReadScheduleRecord(schedule::ScheduleRecordText(read));
    FUZZ_REQUIRE(again.size() == read.size());
    for (std::size_t i = 0; i < read.size(); ++i)
        FUZZ_REQUIRE(again[i].identity == read[i].identity && again[i].file == read[i].file);
    return 0;
}

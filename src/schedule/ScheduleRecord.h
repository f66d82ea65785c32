#pragma once
// The daily backup's record of the backups it wrote, oldest first, kept in
// the state folder. Rotation goes by it: it orders the backups by when they
// were written, whatever their names say after a change of time zone or a
// clock set back, and removes only files that this user's schedule wrote
// and that are still those files (not a file made anew under the name, nor
// another user's). Backups from before the record are never removed.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace schedule {

struct RecordedBackup {
    std::string identity; // platform::OwnFileIdentity when it was written
    std::filesystem::path file;
};

// The record's text and back; what is not a whole entry is passed over.
std::vector<RecordedBackup> ReadScheduleRecord(std::string_view text);
std::string ScheduleRecordText(const std::vector<RecordedBackup>& backups);

std::filesystem::path ScheduleRecordFile();

// After a run wrote `written`: records it, then removes all but the newest
// `keep` of the recorded backups in its folder that are still there, and
// returns those it removed. Throws FileOpError when the record cannot be
// read or written; nothing is removed then.
std::vector<std::filesystem::path> RecordAndRotate(const std::filesystem::path& written, int keep);

} // namespace schedule

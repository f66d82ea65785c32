/*
 * Keeps the list of backups the schedule wrote as a text file and deletes the oldest beyond the
 * wanted count. RecordAndRotate loads the list, drops entries whose file is gone or replaced,
 * appends the new backup, saves, and only then removes files. Age is an entry's place in the list,
 * so new entries must go at the end.
 */
#include "schedule/ScheduleRecord.h"

#include "platform/FileIdentity.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"
#include "platform/StateFolder.h"
#include "platform/Utf8.h"
#include "schedule/Schedule.h"

#include <fstream>
#include <iterator>
#include <random>

namespace schedule {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kHeader = "corvane-tool scheduled backups 1\n";

// A path's bytes as the file system has them (UTF-8 on Windows), and back.
std::string Bytes(const fs::path& path) {
    return platform::EncodeUtf8(platform::FromPath(path), platform::BrokenUnits::Keep);
}

fs::path PathOf(std::string_view bytes) {
    return platform::ToPath(platform::DecodeUtf8(bytes, platform::BrokenUnits::Keep));
}

std::vector<RecordedBackup> ReadRecord() {
    const fs::path file = ScheduleRecordFile();
    // Only a file known to be absent counts as an empty record. If the lookup itself fails, the
    // read is still tried and throws when the file won't open; an empty list would let the caller
    // overwrite the old entries.
    std::error_code error;
    if (!fs::exists(file, error) && !error)
        return {};
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.is_open() || in.bad())
        throw platform::FileOpError::About("Cannot read file", file,
                                           std::make_error_code(std::errc::io_error));
    return ReadScheduleRecord(text);
}

// Written whole under another name, then put in its place in one step.
void WriteRecord(const std::vector<RecordedBackup>& backups) {
    const fs::path file = ScheduleRecordFile();
    platform::MakeFolders(file.parent_path());
    std::random_device random;
    // The same folder, so that the rename stays within one file system; the random suffix keeps
    // two runs off one temporary file.
    const fs::path writing =
        file.parent_path() / (file.filename().string() + ".new-" + std::to_string(random()));
    platform::WriteFileDurably(writing, ScheduleRecordText(backups));
    std::error_code error;
    fs::rename(writing, file, error);
    if (error) {
        fs::remove(writing, error);
        throw platform::FileOpError::About("Cannot write file", file, error);
    }
}

bool StillThere(const RecordedBackup& backup) {
    return platform::OwnFileIdentity(backup.file) == backup.identity;
}

} // namespace

std::vector<RecordedBackup> ReadScheduleRecord(std::string_view text) {
    std::vector<RecordedBackup> backups;
    if (!text.starts_with(kHeader))
        return backups;
    text.remove_prefix(kHeader.size());
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos)
            break; // a line cut short
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        // Only the first tab divides the line, so a path may hold tabs of its own.
        const std::size_t tab = line.find('\t');
        if (tab == 0 || tab == std::string_view::npos || tab + 1 == line.size())
            continue;
        backups.push_back({std::string(line.substr(0, tab)), PathOf(line.substr(tab + 1))});
    }
    return backups;
}

std::string ScheduleRecordText(const std::vector<RecordedBackup>& backups) {
    std::string text(kHeader);
    for (const RecordedBackup& backup : backups) {
        const std::string bytes = Bytes(backup.file);
        // An entry that would break the line format is left out, so later runs neither count nor
        // remove that backup.
        if (bytes.find('\n') == std::string::npos && !backup.identity.empty() &&
            backup.identity.find_first_of("\t\n") == std::string::npos)
            text += backup.identity + "\t" + bytes + "\n";
    }
    return text;
}

fs::path ScheduleRecordFile() {
    return platform::StateFolder() / "scheduled-backups";
}

std::vector<fs::path> RecordAndRotate(const fs::path& written, int keep) {
    std::vector<RecordedBackup> record = ReadRecord();
    std::erase_if(record, [](const RecordedBackup& backup) { return !StillThere(backup); });
    if (const auto identity = platform::OwnFileIdentity(written))
        record.push_back({*identity, written});
    // Recorded before anything goes: a record lost now costs a file kept.
    WriteRecord(record);

    const fs::path folder = written.parent_path();
    // Entries for other folders stay in the record but don't count towards keep.
    std::vector<std::size_t> inFolder;
    for (std::size_t i = 0; i < record.size(); ++i)
        if (record[i].file.parent_path() == folder &&
            IsDatedBackupName(Bytes(record[i].file.filename())))
            inFolder.push_back(i);
    std::vector<fs::path> removed;
    // With 5 entries and keep 3, kept is 3 and the loop takes n = 0 and 1, the two oldest.
    const std::size_t kept = std::min(inFolder.size(), static_cast<std::size_t>(keep));
    for (std::size_t n = 0; n + kept < inFolder.size(); ++n) {
        const RecordedBackup& backup = record[inFolder[n]];
        std::error_code error;
        // The identity is checked again because the file may have been replaced since the first
        // pass. The file just written stays even with keep 0. A failed removal leaves its entry
        // for a later run.
        if (backup.file != written && StillThere(backup) && fs::remove(backup.file, error))
            removed.push_back(backup.file);
    }
    if (!removed.empty()) {
        std::erase_if(record, [](const RecordedBackup& backup) { return !StillThere(backup); });
        // The files are already gone, so a failed save must not keep their list from the caller.
        try {
            WriteRecord(record);
        } catch (const platform::FileOpError&) {
            // The entries of removed files go at the next run.
        }
    }
    return removed;
}

} // namespace schedule

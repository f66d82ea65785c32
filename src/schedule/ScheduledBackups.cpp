/*
 * Checks the folder and password a daily backup is set up with, builds and recognises the dated
 * names of its files, and adds lines to a log in the state folder. A refusal comes back as the
 * text to show, and nothing means accepted. The folder check tries a sample dated name in the
 * folder and ends with the test against the profiles folder, which can also be called alone. The
 * builder and the recogniser of names spell out the same layout separately, so they must change
 * together.
 */
#include "flows/BackupPlace.h"
#include "flows/FileNames.h"
#include "flows/PasswordRules.h"
#include "flows/ProfilesFolder.h"
#include "flows/Texts.h"
#include "flows/Trim.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"
#include "platform/StateFolder.h"
#include "platform/Utf8.h"
#include "schedule/Schedule.h"

#include <algorithm>

namespace schedule {

namespace fs = std::filesystem;
namespace texts = flows::texts;

namespace {

#ifndef _WIN32
bool IsUtf8(const std::string& bytes) {
    // The round trip gives back the same bytes only when decoding lost nothing.
    return platform::EncodeUtf8(platform::DecodeUtf8(bytes)) == bytes;
}
#endif

} // namespace

fs::path ScheduleFolderPath(const std::u16string& folder) {
    std::error_code ignored;
    // With an error code passed in, a failure yields an empty path instead of an exception.
    return fs::absolute(platform::ToPath(folder), ignored);
}

std::optional<std::u16string> FolderToScheduleRefusal(const fs::path& folder) {
    const std::u16string name = platform::FromPath(folder);
    if (flows::HasDoubleQuote(name))
        return texts::kFileNameQuote;
#ifndef _WIN32
    if (!IsUtf8(folder.native()))
        return texts::kScheduleFolderNotUtf8;
#endif
    // The place is judged by a whole file path, so a name as a run would make it now stands in for
    // the backup.
    if (auto refusal = flows::BackupPlaceRefusal(
            platform::FromPath(folder / DatedBackupName(std::time(nullptr)))))
        return refusal;
    return ScheduledFolderRefusal(folder, flows::ProfilesFolder());
}

std::optional<std::u16string> ScheduledFolderRefusal(const fs::path& folder,
                                                     const std::u16string& profiles) {
    const std::u16string name = platform::FromPath(folder);
    // An empty profiles folder skips the test, so there is then no refusal.
    if (!profiles.empty() && flows::LiesInside(name, profiles))
        return texts::ScheduleFolderInProfiles(name, profiles);
    return std::nullopt;
}

flows::PasswordVerdict SchedulePasswordVerdict(const std::u16string& typed) {
    return flows::CheckBackupPassword(flows::Trim(typed), flows::Trim(typed));
}

std::tm LocalTime(std::time_t time) {
    std::tm local{};
#ifdef _WIN32
    // The two functions take their arguments in opposite order; both fill the caller's struct
    // instead of a shared static one.
    localtime_s(&local, &time);
#else
    localtime_r(&time, &local);
#endif
    return local;
}

std::string DatedBackupName(std::time_t time, int nth) {
    const std::tm local = LocalTime(time);
    char name[64];
    std::strftime(name, sizeof name, "firefox-%Y-%m-%d-%H%M", &local);
    // At 14:07 on 5 March, nth 1 ends in "-03-05-1407.cvn" and nth 2 in "-03-05-1407-2.cvn".
    return name + (nth > 1 ? "-" + std::to_string(nth) : std::string()) + ".cvn";
}

bool IsDatedBackupName(const std::string& name) {
    static constexpr std::string_view kPattern = "firefox-dddd-dd-dd-dddd";
    static constexpr std::string_view kExtension = ".cvn";
    // The shortest name has 23 + 4 = 27 characters; without this guard the loop could read past
    // the end and the length for "-N" would wrap below zero.
    if (name.size() < kPattern.size() + kExtension.size() || !name.ends_with(kExtension))
        return false;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // A "d" can stand for a digit because the fixed text "firefox-" holds none.
    for (std::size_t i = 0; i < kPattern.size(); ++i)
        if (kPattern[i] == 'd' ? !digit(name[i]) : name[i] != kPattern[i])
            return false;
    // Then, for another run in the same minute, "-N", N from 2 and at most 3 digits.
    const std::string_view nth = std::string_view(name).substr(
        kPattern.size(), name.size() - kPattern.size() - kExtension.size());
    if (nth.empty())
        return true;
    // "-2" and "-999" pass; "-02" fails on its leading zero and "-1000" on its five characters.
    return nth.size() >= 2 && nth.size() <= 4 && nth[0] == '-' && nth[1] != '0' &&
           std::all_of(nth.begin() + 1, nth.end(), digit) && nth != "-1";
}

fs::path ScheduleLog() {
    return platform::StateFolder() / "schedule.log";
}

void AppendToScheduleLog(const std::string& line) {
    try {
        // The log lies directly in this folder, which has to exist before the file can be written.
        platform::MakeFolders(platform::StateFolder());
        std::error_code ignored;
        if (fs::exists(ScheduleLog(), ignored))
            platform::AppendFileDurably(ScheduleLog(), line + "\n");
        else
            platform::WriteFileDurably(ScheduleLog(), line + "\n");
    } catch (const platform::FileOpError&) {
        // The backup stands whether its line was written or not.
    }
}

} // namespace schedule

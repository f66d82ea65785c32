#include "flows/BackupPlace.h"
#include "flows/FileNames.h"
#include "flows/PasswordRules.h"
#include "firefox/ProfilesFolderChoice.h"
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
    return platform::EncodeUtf8(platform::DecodeUtf8(bytes)) == bytes;
}
#endif

} // namespace

std::optional<fs::path> FolderToSchedule(const cli::Command& command, cli::ConsoleOutput& output) {
    std::error_code ignored;
    const fs::path folder = fs::absolute(platform::ToPath(command.folder), ignored);
    const std::u16string name = platform::FromPath(folder);
    std::optional<std::u16string> refusal;
    if (flows::HasDoubleQuote(name))
        refusal = texts::kFileNameQuote;
#ifndef _WIN32
    else if (!IsUtf8(folder.native()))
        refusal = texts::kScheduleFolderNotUtf8;
#endif
    else if (!(refusal = flows::BackupPlaceRefusal(
                   platform::FromPath(folder / DatedBackupName(std::time(nullptr))))))
        refusal = ScheduledFolderRefusal(folder, firefox::ChooseProfilesFolder());
    if (refusal) {
        TellScheduleError(output, *refusal);
        return std::nullopt;
    }
    return folder;
}

std::optional<std::u16string> ScheduledFolderRefusal(const fs::path& folder,
                                                     const std::u16string& profiles) {
    const std::u16string name = platform::FromPath(folder);
    if (!profiles.empty() && flows::LiesInside(name, profiles))
        return texts::ScheduleFolderInProfiles(name, profiles);
    return std::nullopt;
}

std::optional<std::u16string> PasswordToSchedule(const std::u16string& typed,
                                                 cli::ConsoleOutput& output) {
    const flows::PasswordVerdict verdict =
        flows::CheckBackupPassword(flows::Trim(typed), flows::Trim(typed));
    if (!verdict.Accepted()) {
        TellScheduleError(output, verdict.refusal);
        return std::nullopt;
    }
    return verdict.password;
}

void TellScheduleError(cli::ConsoleOutput& output, const std::u16string& text) {
    output.Line(u"Error: " + text);
}

std::tm LocalTime(std::time_t time) {
    std::tm local{};
#ifdef _WIN32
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
    return name + (nth > 1 ? "-" + std::to_string(nth) : std::string()) + ".cvn";
}

bool IsDatedBackupName(const std::string& name) {
    static constexpr std::string_view kPattern = "firefox-dddd-dd-dd-dddd";
    static constexpr std::string_view kExtension = ".cvn";
    if (name.size() < kPattern.size() + kExtension.size() || !name.ends_with(kExtension))
        return false;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    for (std::size_t i = 0; i < kPattern.size(); ++i)
        if (kPattern[i] == 'd' ? !digit(name[i]) : name[i] != kPattern[i])
            return false;
    // Then, for another run in the same minute, "-N", N from 2 and at most 3 digits.
    const std::string_view nth = std::string_view(name).substr(
        kPattern.size(), name.size() - kPattern.size() - kExtension.size());
    if (nth.empty())
        return true;
    return nth.size() >= 2 && nth.size() <= 4 && nth[0] == '-' && nth[1] != '0' &&
           std::all_of(nth.begin() + 1, nth.end(), digit) && nth != "-1";
}

fs::path ScheduleLog() {
    return platform::StateFolder() / "schedule.log";
}

void AppendToScheduleLog(const std::string& line) {
    try {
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

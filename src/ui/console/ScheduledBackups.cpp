/*
 * Holds the parts of the daily backup that do not depend on the scheduler: checks before setup,
 * dated file names, removal of old backups and the run log. DatedBackupName and the pattern in
 * IsDatedBackupName must stay in step, because KeepNewest deletes only names that match the
 * pattern.
 */
#include "operations/PasswordRules.h"
#include "operations/Texts.h"
#include "operations/Trim.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"
#include "platform/StateFolder.h"
#include "platform/Utf8.h"
#include "ui/console/Schedule.h"
#include "ui/console/SecretStore.h"

#include <algorithm>
#include <functional>

namespace ui::console {

namespace fs = std::filesystem;
namespace texts = operations::texts;

std::optional<fs::path> FolderToSchedule(const Command& command, ConsoleOutput& output) {
    std::error_code ignored;
    // Made absolute because the scheduled run may start in another working folder; this full path
    // is also the key for the stored password.
    const fs::path folder = fs::absolute(platform::ToPath(command.folder), ignored);
    if (!platform::FolderExists(platform::FromPath(folder))) {
        output.Line(u"Error: " + texts::NoSuchFolder(platform::FromPath(folder)));
        return std::nullopt;
    }
    return folder;
}

bool KeepPasswordToSchedule(const fs::path& folder, const std::u16string& password,
                            ConsoleOutput& output) {
    // There is one input and no repeat to compare, so the same trimmed text is passed twice. The
    // password stored below is the one the verdict gives back.
    const operations::PasswordVerdict verdict =
        operations::CheckBackupPassword(operations::Trim(password), operations::Trim(password));
    if (!verdict.Accepted()) {
        output.Line(u"Error: " + verdict.refusal);
        return false;
    }
    // A returned value is the store's reason for failing; an empty optional means success.
    if (const auto notKept = KeepSchedulePassword(platform::FromPath(folder), verdict.password)) {
        output.Line(u"Error: " + texts::PasswordNotKept(*notKept));
        return false;
    }
    return true;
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

std::string DatedBackupName(std::time_t time) {
    const std::tm local = LocalTime(time);
    char name[64];
    // 5 March 2024, 07:09 gives firefox-2024-03-05-0709.cvn. Names go down to the minute, so two
    // calls within one minute give the same name.
    std::strftime(name, sizeof name, "firefox-%Y-%m-%d-%H%M.cvn", &local);
    return name;
}

bool IsDatedBackupName(const std::string& name) {
    static constexpr char kPattern[] = "firefox-dddd-dd-dd-dddd.cvn";
    // sizeof counts the closing NUL, hence the minus one. Equal lengths also keep the index below
    // inside the pattern.
    if (name.size() != sizeof kPattern - 1)
        return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (kPattern[i] == 'd' ? (name[i] < '0' || name[i] > '9') : name[i] != kPattern[i])
            return false;
    return true;
}

std::vector<fs::path> KeepNewest(const fs::path& folder, int keep) {
    std::vector<fs::path> dated;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (IsDatedBackupName(platform::EncodeUtf8(it->path().filename().u16string())) &&
            !it->is_symlink(error) && it->is_regular_file(error))
            dated.push_back(it->path());
    // The names sort by their date.
    std::sort(dated.begin(), dated.end(), std::greater<>());
    std::vector<fs::path> removed;
    // Newest come first, so with keep 3 and five backups, indexes 3 and 4 are removed. With no
    // more than keep files, the loop does nothing.
    for (std::size_t i = static_cast<std::size_t>(keep); i < dated.size(); ++i)
        if (fs::remove(dated[i], error))
            removed.push_back(dated[i]);
    // A file that could not be removed is not in the list, and the loop still tries the rest.
    return removed;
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

} // namespace ui::console

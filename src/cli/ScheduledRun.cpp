#include "cli/ScheduledRun.h"

#include "flows/ProfilesFolder.h"
#include "flows/Texts.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"
#include "platform/Utf8.h"
#include "schedule/Schedule.h"
#include "schedule/ScheduleRecord.h"
#include "schedule/SecretStore.h"

#include <ctime>
#include <exception>
#include <filesystem>

namespace cli {

namespace fs = std::filesystem;
namespace texts = flows::texts;

namespace {

// How often a run takes another name when another run (another user's, in
// a shared folder) took its name while it was writing.
constexpr int kNamesTried = 3;
// A minute's names: firefox-…-HHMM.cvn, then -2 to -999.
constexpr int kNamesInAMinute = 999;

// The first of the minute's names that nothing in the folder has, a link
// that leads nowhere included; nothing when all are taken.
std::optional<fs::path> FreeDatedName(const fs::path& folder, std::time_t started) {
    for (int nth = 1; nth <= kNamesInAMinute; ++nth) {
        fs::path file = folder / schedule::DatedBackupName(started, nth);
        std::error_code error;
        if (fs::symlink_status(file, error).type() == fs::file_type::not_found)
            return file;
    }
    return std::nullopt;
}

// The password from the store, or the box that says why there is none.
std::optional<std::u16string> StoredPassword(const fs::path& folder, ConsoleForm& form) {
    const std::u16string name = platform::FromPath(folder);
    const schedule::PasswordLookup lookup = schedule::SchedulePassword(name);
    std::u16string why;
    switch (lookup.state) {
    case schedule::PasswordLookup::State::Kept:
        return lookup.password;
    case schedule::PasswordLookup::State::None:
        why = texts::NoPasswordKept(name, u"");
        break;
    case schedule::PasswordLookup::State::Locked:
        why = texts::SecretStoreLocked(name);
        break;
    case schedule::PasswordLookup::State::Unreachable:
        why = texts::SecretStoreUnreachable(name, lookup.reason);
        break;
    }
    form.ShowMessage(flows::BoxKind::Error, why, flows::BoxButton::OK);
    return std::nullopt;
}

// One line for the run: when, which file, and how it ended.
void Log(std::time_t started, const fs::path& file, const std::string& end) {
    const std::tm local = schedule::LocalTime(started);
    char when[32];
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    schedule::AppendToScheduleLog(std::string(when) + " " +
                                  platform::EncodeUtf8(platform::FromPath(file)) + ": " + end);
}

// The newest `keep` of the schedule's files stay; the log's words for a
// run that ended done (`done`), and for the rotation.
std::string Rotated(const fs::path& file, int keep, const std::string& done) {
    try {
        const std::vector<fs::path> removed = schedule::RecordAndRotate(file, keep);
        return done + ", " + std::to_string(removed.size()) + " older removed";
    } catch (const platform::FileOpError& error) {
        return done + ", none removed: " + std::string(error.what());
    }
}

} // namespace

ExitCode RunScheduledBackup(const Command& command, ConsoleForm& form, const BackUpInto& backUp) {
    const std::time_t started = std::time(nullptr);
    const fs::path folder = schedule::ScheduleFolderPath(command.folder);
    std::optional<fs::path> file = FreeDatedName(folder, started);
    const fs::path named = file.value_or(folder / schedule::DatedBackupName(started));
    // Until a backup ran, the form's last box tells why none did.
    std::optional<RunEnd> backedUp;
    try {
        std::optional<std::u16string> refusal =
            schedule::ScheduledFolderRefusal(folder, flows::ProfilesFolder());
        if (!refusal && !file)
            refusal = texts::kFileAppearedMeanwhile;
        std::optional<std::u16string> password;
        if (refusal)
            form.ShowMessage(flows::BoxKind::Error,
                             texts::WithReason(texts::kCannotCreate, *refusal),
                             flows::BoxButton::OK);
        else if (!command.passwordFromStore || (password = StoredPassword(folder, form)))
            for (int tried = 1;; ++tried) {
                backedUp = backUp(platform::FromPath(*file), password);
                // Another run took the name meanwhile and keeps it: the next name.
                if (backedUp->kind == RunEnd::Kind::Done || tried == kNamesTried ||
                    !backedUp->reason.ends_with(texts::kFileAppearedMeanwhile) ||
                    !(file = FreeDatedName(folder, started)))
                    break;
            }
    } catch (const std::exception& error) {
        Log(started, file.value_or(named),
            EndingOf({RunEnd::Kind::Failed, platform::DecodeUtf8(error.what())}).logWords);
        throw;
    }
    const Ending ending = EndingOf(backedUp.value_or(form.End()));
    Log(started, file.value_or(named),
        ending.exitCode == kDone ? Rotated(*file, command.keep, ending.logWords) : ending.logWords);
    return ending.exitCode;
}

} // namespace cli

/*
 * Swaps the secret store's backup passwords for the new schedule's, and can swap them back. Make
 * takes a snapshot of the store, writes the new password, then drops the other entries. Undo works
 * from that snapshot, so it serves both a failure inside Make and a later step that fails in the
 * caller.
 */
#include "schedule/SchedulePasswords.h"

#include "flows/Texts.h"
#include "platform/FailurePoint.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"
#include "platform/Utf8.h"

#include <variant>

namespace schedule {

namespace texts = flows::texts;

namespace {

// Each change to the store is a step of the set-up that a test can fail.
void PassChangeOf(const std::u16string& folder) {
    platform::FailurePoint::Pass("Cannot change the kept password of", platform::ToPath(folder));
}

} // namespace

std::optional<std::u16string> PasswordChange::Make(const std::u16string& folder,
                                                   const std::optional<std::u16string>& password) {
    const auto failed = [&password](const std::u16string& reason) {
        return password ? texts::PasswordNotKept(reason) : texts::PasswordNotForgotten(reason);
    };
    auto before = SchedulePasswords();
    if (const auto* reason = std::get_if<std::u16string>(&before))
        return failed(*reason);
    before_ = std::move(std::get<KeptPasswords>(before));
    folder_ = folder;
    try {
        if (password) {
            PassChangeOf(folder);
            // No earlier change exists to take back here, so this return skips Undo.
            if (const auto notKept = KeepSchedulePassword(folder, *password))
                return texts::PasswordNotKept(*notKept);
            kept_ = true;
        }
        // With entries for A and B and a new password for B, only A is forgotten; with no
        // password, both are.
        for (const auto& [other, unused] : before_)
            if (!password || other != folder) {
                PassChangeOf(other);
                if (const auto notForgotten = ForgetSchedulePasswords(other)) {
                    Undo();
                    return texts::PasswordNotForgotten(*notForgotten);
                }
            }
    } catch (const platform::FileOpError& error) {
        Undo();
        return failed(platform::DecodeUtf8(error.what()));
    }
    return std::nullopt;
}

// Without a Make before it, the snapshot is empty and kept_ is false, so nothing happens.
void PasswordChange::Undo() noexcept {
    try {
        for (const auto& [folder, password] : before_)
            KeepSchedulePassword(folder, password);
        // Only where the snapshot had no entry: otherwise this would delete the old password the
        // loop has just written back.
        if (kept_ && !before_.contains(folder_))
            ForgetSchedulePasswords(folder_);
        kept_ = false;
    } catch (...) {
        // What cannot be put back stays as the failed step left it.
    }
}

} // namespace schedule

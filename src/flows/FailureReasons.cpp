/*
 * Maps failures to the text shown to the user. 7-Zip's outcome goes by its cause and then its exit
 * code; a system error goes by its code, with the caller's description as the last resort. Restore
 * and backup have separate mappings because the same code calls for different words: a refused
 * permission concerns the profiles in one and the backup's folder in the other.
 */
#include "flows/FailureReasons.h"

#include "flows/Texts.h"
#include "platform/Utf8.h"

namespace flows {

namespace {

// Unknown gives an empty text, which the overload for a whole outcome tests for before it falls
// back on the exit code.
std::u16string ReasonOf(archiver::FailureCause cause) {
    using archiver::FailureCause;
    switch (cause) {
    case FailureCause::WrongPassword:
        return texts::kWrongPassword;
    case FailureCause::PasswordNeeded:
        return texts::kPasswordNeeded;
    case FailureCause::NotABackup:
        return texts::kNotABackup;
    case FailureCause::Damaged:
        return texts::kDamaged;
    case FailureCause::UnsafeLink:
        return texts::kUnsafeLink;
    case FailureCause::NoSpace:
        return texts::kNoSpace;
    case FailureCause::FileTooLarge:
        return texts::kFileTooLarge;
    case FailureCause::NoPermission:
        return texts::kNoPermissionProfiles;
    case FailureCause::Unknown:
        break;
    }
    return {};
}

// Comparing with std::errc goes through the error category's mapping, so the system's own codes
// match on Linux and Windows without their numbers being named here.
bool IsNoSpace(const std::error_code& code) {
    return code == std::errc::no_space_on_device;
}

// A read-only file system counts as well, since to the user it is the same refusal to write.
bool IsNoPermission(const std::error_code& code) {
    return code == std::errc::permission_denied || code == std::errc::operation_not_permitted ||
           code == std::errc::read_only_file_system;
}

} // namespace

std::u16string ReasonOf(const archiver::ArchiverOutcome& outcome) {
    // Tested before the cause: a run that was cut off has no exit code worth reporting, and
    // whatever cause was noted is passed over.
    if (outcome.started && !outcome.exitedNormally)
        return texts::kArchiverEnded;
    const std::u16string known = ReasonOf(outcome.cause);
    // A run that never started has no exit code either, so its reason may stay empty. A normal
    // exit with code 2 and an unknown cause goes on to the line below and names the 2.
    if (!known.empty() || !outcome.started)
        return known;
    return texts::ArchiverExitCode(outcome.exitCode);
}

std::u16string RestoreReasonOf(const std::error_code& code, const std::u16string& description) {
    if (IsNoSpace(code))
        return texts::kNoSpace;
    if (code == std::errc::file_too_large)
        return texts::kFileTooLarge;
    if (IsNoPermission(code))
        return texts::kNoPermissionProfiles;
    return description;
}

std::u16string RestoreReasonOf(const platform::FileOpError& error) {
    // The taken folder only replaces the description, so the code still has first say: if it means
    // "permission denied", the permission text is shown and not this one.
    if (const auto* taken = dynamic_cast<const restore::WorkFolderTakenError*>(&error))
        return RestoreReasonOf(error.Code(),
                               texts::RestoreUnderWayOrLeft(platform::DecodeUtf8(
                                   platform::FileOpError::DisplayName(taken->Folder()))));
    return RestoreReasonOf(error.Code(), platform::DecodeUtf8(error.what()));
}

// Three codes are told apart here that a restore leaves to the description: a name that is too
// long, a folder that is gone, and a file that has appeared under the name.
std::u16string BackupReasonOf(const std::error_code& code, const std::u16string& folder,
                              const std::u16string& description) {
    if (IsNoSpace(code))
        return texts::kNoSpace;
    if (code == std::errc::file_too_large)
        return texts::kFileTooLarge;
    if (IsNoPermission(code))
        return texts::NoPermissionToWrite(folder);
    if (code == std::errc::filename_too_long)
        return texts::kNameTooLong;
    if (code == std::errc::no_such_file_or_directory)
        return texts::NoSuchFolder(folder);
    if (code == std::errc::file_exists)
        return texts::kFileAppearedMeanwhile;
    return description;
}

std::u16string CannotRestoreText(archiver::FailureCause cause) {
    return texts::WithReason(texts::kCannotRestore, ReasonOf(cause));
}

// StrayWrite leaves the switch and shares the last return, so that every path gives a text.
std::u16string StagedTreeReasonOf(restore::StagedTreeFault fault) {
    switch (fault) {
    case restore::StagedTreeFault::UnsafeName:
        return texts::kUnsafeName;
    case restore::StagedTreeFault::OutsideLink:
        return texts::kUnsafeLink;
    case restore::StagedTreeFault::SpecialFile:
        return texts::kSpecialFile;
    case restore::StagedTreeFault::StrayWrite:
        break;
    }
    return texts::kStrayWrite;
}

} // namespace flows

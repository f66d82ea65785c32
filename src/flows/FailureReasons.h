#pragma once
// Why a backup or a restore failed: the line that a failure's box adds
// under its own text, from 7-Zip's outcome or from the system's error.

#include "archiver/ArchiverRun.h"
#include "restore/RestoreTransaction.h"
#include "restore/StagedTreeCheck.h"

#include <string>
#include <system_error>

namespace flows {

// A failed run of 7-Zip, stopped runs aside. Empty when nothing is known.
std::u16string ReasonOf(const archiver::ArchiverOutcome& outcome);

// A failure of the restore's own file work; `description` is the error's
// own text, used when the code says nothing more specific.
std::u16string RestoreReasonOf(const std::error_code& code, const std::u16string& description);
// The same for the error itself, whose kind may say more than its text.
std::u16string RestoreReasonOf(const platform::FileOpError& error);

// A failure to write the backup file into `folder`.
std::u16string BackupReasonOf(const std::error_code& code, const std::u16string& folder,
                              const std::u16string& description);

// "Can not restore this backup file." with the cause on a second line when
// it is known.
std::u16string CannotRestoreText(archiver::FailureCause cause);

// Why a staged tree is not swapped in.
std::u16string StagedTreeReasonOf(restore::StagedTreeFault fault);

} // namespace flows

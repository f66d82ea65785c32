#include "BackupForms.h"

// The Restore button. Filled in with the restore operation.

void TBackupForm::RestoreButtonClick(QObject* /*Sender*/) {}

std::optional<std::u16string> TBackupForm::BuildRestorePasswordSwitch() { return u""; }

void TBackupForm::LockRestorePage() {}

void TBackupForm::UnlockRestorePage() {}

#include "BackupForms.h"

// The Backup button. Filled in with the backup operation.

void TBackupForm::BackupButtonClick(QObject* /*Sender*/) {}

std::u16string TBackupForm::BuildExclusionSwitches() const { return {}; }

std::optional<std::u16string> TBackupForm::BuildBackupPasswordSwitch() { return u""; }

void TBackupForm::LockBackupPage() {}

void TBackupForm::UnlockBackupPage() {}

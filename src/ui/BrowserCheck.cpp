#include "BackupForms.h"

bool TBackupForm::IsBrowserRunning() { return false; }

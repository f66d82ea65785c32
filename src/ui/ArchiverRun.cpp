#include "BackupForms.h"

#include <QCoreApplication>

void TBackupForm::SetProgressText(const QString& text) {
    if (PageControl->currentIndex() == 0)
        BackupLabel->setText(text);
    else if (PageControl->currentIndex() == 1)
        RestoreLabel->setText(text);
    QCoreApplication::processEvents();
}

bool TBackupForm::RunArchiver(const std::u16string& /*arguments*/, bool /*testRun*/) {
    return false;
}

bool TBackupForm::CheckInstallation() { return true; }

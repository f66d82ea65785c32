/*
 * Restores a Firefox profile from a backup file when the window's button is pressed. The click
 * handler runs a chain of checks from cheap to costly, each ending the run with its own message,
 * then builds the password switch, locks the page and runs the archiver twice: a test, then the
 * extraction. The helpers work on the same page: one turns the password box into a switch, two
 * disable and enable the controls around the run.
 */
#include "BackupForms.h"
#include "MessageBox.h"
#include "archiver/ArgumentStrings.h"
#include "operations/FileNames.h"
#include "operations/PasswordRules.h"
#include "platform/Paths.h"

#include <QScopeGuard>

void TBackupForm::RestoreButtonClick(QObject* /*Sender*/) {
    std::u16string passwordSwitch;
    if (IsBrowserRunning())
        return;

    TrimInPlace(RestoreFileEdit);
    // Reads the box afresh at each call, so the trimming above has to come first: the checks and
    // the archiver then all get the same trimmed name.
    const auto fileName = [this] { return RestoreFileEdit->text().toStdU16String(); };
    if (!platform::FolderExists(FProfilesPath)) {
        ShowMessageBox(BoxKind::Error,
                       QStringLiteral("Error, can not find the Firefox profile folder."),
                       BoxButton::No);
        return;
    }
    if (operations::HasDoubleQuote(FProfilesPath)) {
        ShowMessageBox(BoxKind::Error, QString::fromUtf16(operations::kProfilesFolderQuoteMessage),
                       BoxButton::No);
        return;
    }
    if (fileName().empty()) {
        ShowMessageBox(BoxKind::Information,
                       QStringLiteral("Please select one backup file to restore."), BoxButton::No);
        return;
    }
    if (operations::HasDoubleQuote(fileName())) {
        ShowMessageBox(BoxKind::Error, QStringLiteral("Do not use quotes in the file name."),
                       BoxButton::No);
        return;
    }
    if (!platform::FileExists(fileName())) {
        ShowMessageBox(BoxKind::Information,
                       QStringLiteral("The file \"") + QString::fromStdU16String(fileName()) +
                           QStringLiteral("\" not exists."),
                       BoxButton::No);
        return;
    }

    // No value means the password was refused and the user already told; an empty string means no
    // password and lets the restore go on. This has to precede the lock, which disables the check
    // box and would make the password count as absent.
    const std::optional<std::u16string> accepted = BuildRestorePasswordSwitch();
    if (!accepted)
        return;
    passwordSwitch = *accepted;

    if (!CheckInstallation())
        return;

    LockRestorePage();
    // Unlocks the page on every way out from here, a failed test included.
    const auto unlock = qScopeGuard([this] { UnlockRestorePage(); });
    // The extraction writes into the profiles folder, so it starts only when the whole archive has
    // passed the test with the same password.
    if (!RunArchiver(
            archiver::TestArguments(operations::ArchiverFileName(fileName()), passwordSwitch),
            true))
        return;
    RunArchiver(archiver::ExtractArguments(FProfilesPath, operations::ArchiverFileName(fileName()),
                                           passwordSwitch),
                false);
}

std::optional<std::u16string> TBackupForm::BuildRestorePasswordSwitch() {
    // The attribute tells whether the check box itself was disabled, whatever the state of the
    // page around it.
    if (!RestorePasswordCheckBox->isChecked() ||
        RestorePasswordCheckBox->testAttribute(Qt::WA_ForceDisabled))
        return std::u16string();
    TrimInPlace(RestorePasswordEdit);
    const operations::PasswordVerdict verdict =
        operations::CheckRestorePassword(RestorePasswordEdit->text().toStdU16String());
    if (!verdict.Accepted()) {
        ShowMessageBox(BoxKind::Error, QString::fromStdU16String(verdict.refusal), BoxButton::No);
        return std::nullopt;
    }
    return verdict.passwordSwitch;
}

void TBackupForm::LockRestorePage() {
    PageControl->setEnabled(false);
    RestoreFileButton->setEnabled(false);
    SetEditEnabled(RestoreFileEdit, false);
    RestorePasswordCheckBox->setEnabled(false);
    RestorePasswordCheckBoxClick(nullptr);
}

void TBackupForm::UnlockRestorePage() {
    PageControl->setEnabled(true);
    RestoreFileButton->setEnabled(true);
    RestorePasswordCheckBox->setEnabled(true);
    RestorePasswordCheckBoxClick(nullptr);
    SetEditEnabled(RestoreFileEdit, true);
}

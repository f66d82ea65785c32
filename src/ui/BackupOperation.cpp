/*
 * Runs a backup from the button press to the finished archive. The click handler first checks the
 * browser, the two paths and the password, and leaves at the first one that fails, with nothing
 * changed but trimmed text. Then it moves any old file aside, checks the installation, locks the
 * page and hands the collected switches to the archiver. The result of that run decides whether
 * the old file is dropped or put back. The locked page control also serves as the sign, read by
 * the close query, that an operation is under way.
 */
#include "BackupForms.h"
#include "MessageBox.h"
#include "archiver/ArgumentStrings.h"
#include "operations/ExclusionSwitches.h"
#include "operations/FileNames.h"
#include "operations/PasswordRules.h"
#include "operations/ReplacedFile.h"
#include "platform/Paths.h"

#include <QScopeGuard>

namespace {

// Takes in every direct child widget, not just check boxes, so callers that need a check box must
// test for one.
QList<QWidget*> ItemsOf(QGroupBox* group) {
    return group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
}

} // namespace

void TBackupForm::BackupButtonClick(QObject* /*Sender*/) {
    if (IsBrowserRunning())
        return;
    const std::u16string exclusionSwitches = BuildExclusionSwitches();

    TrimInPlace(BackupFileEdit);
    // Reads the box afresh at each call, so the trimming above has to come first for the checks
    // and the archiver to see the same name.
    const auto fileName = [this] { return BackupFileEdit->text().toStdU16String(); };
    if (!platform::FolderExists(FProfilesPath)) {
        ShowMessageBox(BoxKind::Information,
                       QStringLiteral("Error, cannot find the Firefox profile folder."),
                       BoxButton::No);
        return;
    }
    // Both paths become part of one argument string, where a double quote inside a path could end
    // an argument early.
    if (operations::HasDoubleQuote(FProfilesPath)) {
        ShowMessageBox(BoxKind::Error, QString::fromUtf16(operations::kProfilesFolderQuoteMessage),
                       BoxButton::No);
        return;
    }
    if (fileName().empty()) {
        ShowMessageBox(BoxKind::Information, QStringLiteral("Please select one backup file."),
                       BoxButton::No);
        return;
    }
    if (operations::HasDoubleQuote(fileName())) {
        ShowMessageBox(BoxKind::Error, QStringLiteral("Do not use quotes in the file name."),
                       BoxButton::No);
        return;
    }

    // Must run before the page is locked: with the check box disabled, the builder returns an
    // empty switch and the backup would be made without its password.
    const std::optional<std::u16string> passwordSwitch = BuildBackupPasswordSwitch();
    if (!passwordSwitch)
        return;

    // The old file is kept aside until the new one has been written: a run
    // that fails gets it back, and the archiver never adds to an old archive.
    std::optional<operations::ReplacedFile> replaced;
    if (platform::FileExists(fileName())) {
        const QString name = QString::fromStdU16String(fileName());
        if (ShowMessageBox(BoxKind::Confirmation,
                           QStringLiteral("The output file \"") + name +
                               QStringLiteral("\" exists, do you want to overwrite it?"),
                           BoxButton::Yes | BoxButton::No) != BoxButton::Yes)
            return;
        std::optional<operations::ReplacedFile> moved =
            operations::ReplacedFile::MoveAside(fileName());
        if (!moved) {
            ShowMessageBox(BoxKind::Error,
                           QStringLiteral("Can not replace the file \"") + name +
                               QStringLiteral("\"."),
                           BoxButton::No);
            return;
        }
        replaced.emplace(std::move(*moved));
    }

    if (!CheckInstallation())
        return; // the old file goes back as `replaced` ends

    LockBackupPage();
    // Unlocks on an exception as well; otherwise the page control would stay disabled and the
    // window would refuse to close.
    const auto unlock = qScopeGuard([this] { UnlockBackupPage(); });
    const bool written =
        RunArchiver(archiver::BackupArguments(operations::ArchiverFileName(fileName()),
                                              FProfilesPath, exclusionSwitches, *passwordSwitch),
                    false);
    if (replaced) {
        if (written)
            replaced->Drop();
        else
            replaced->PutBack();
    }
}

std::u16string TBackupForm::BuildExclusionSwitches() const {
    std::vector<operations::BackupItem> items;
    for (QWidget* child : ItemsOf(BackupItemsGroupBox)) {
        // A child of another type is still passed on, marked as no check box and not ticked.
        const auto* checkBox = qobject_cast<QCheckBox*>(child);
        items.push_back({checkBox != nullptr, checkBox && checkBox->isChecked(),
                         child->property("hint").toString().toStdU16String()});
    }
    return operations::ExclusionSwitches(items);
}

std::optional<std::u16string> TBackupForm::BuildBackupPasswordSwitch() {
    // An empty string means "go on without a password", while nullopt means "refused, stop the
    // backup"; the caller tests only for the latter.
    if (!BackupPasswordCheckBox->isChecked() ||
        BackupPasswordCheckBox->testAttribute(Qt::WA_ForceDisabled))
        return std::u16string();
    TrimInPlace(BackupPasswordEdit1);
    TrimInPlace(BackupPasswordEdit2);
    const operations::PasswordVerdict verdict = operations::CheckBackupPassword(
        BackupPasswordEdit1->text().toStdU16String(), BackupPasswordEdit2->text().toStdU16String());
    if (!verdict.Accepted()) {
        ShowMessageBox(BoxKind::Error, QString::fromStdU16String(verdict.refusal), BoxButton::No);
        return std::nullopt;
    }
    return verdict.passwordSwitch;
}

void TBackupForm::LockBackupPage() {
    PageControl->setEnabled(false);
    BackupFileButton->setEnabled(false);
    SetEditEnabled(BackupFileEdit, false);
    for (QWidget* item : ItemsOf(BackupItemsGroupBox))
        item->setEnabled(false);
    BackupPasswordCheckBox->setEnabled(false);
    // Called directly because disabling the check box raises no toggled signal. The entered
    // passwords stay, as the handler clears them only when the box is unticked.
    BackupPasswordCheckBoxClick(nullptr);
}

void TBackupForm::UnlockBackupPage() {
    for (QWidget* item : ItemsOf(BackupItemsGroupBox))
        item->setEnabled(true);
    // Has to precede the handler call, which keeps the password boxes disabled for as long as the
    // check box itself is.
    BackupPasswordCheckBox->setEnabled(true);
    BackupPasswordCheckBoxClick(nullptr);
    PageControl->setEnabled(true);
    BackupFileButton->setEnabled(true);
    SetEditEnabled(BackupFileEdit, true);
}

#pragma once
// TBackupForm: the program's one window. Its layout comes from
// BackupForms.ui; its handlers read the controls, call the plain C++ layers
// below (operations, archiver, guard, platform) and show the boxes.
//
// The members are defined in several files, one per concern:
//   BackupForms.cpp       creation, scaling and the window's small behaviours
//   BackupOperation.cpp   the Backup button
//   RestoreOperation.cpp  the Restore button
//   ArchiverRun.cpp       running the archiver, progress text, installation check
//   BrowserCheck.cpp      refusing to work while Firefox is open

#include "FileDialog.h"
#include "ui_BackupForms.h"

#include <QWidget>
#include <optional>
#include <string>

class QCloseEvent;
class QLineEdit;

class TBackupForm : public QWidget, private Ui::BackupForm {
    Q_OBJECT
    friend class TestArchiverRun;  // calls the runner and the installation check directly
    friend class ArchiverBench;    // times the runner against bare 7z
    friend class TestBrowserCheck; // asks the browser guard directly

public:
    // The program folder is the folder of the executable; tests may name
    // another executable path to work in a folder of their own.
    explicit TBackupForm(std::optional<std::u16string> executablePath = std::nullopt,
                         QWidget* parent = nullptr);

    // Event handlers. Each is bound in the constructor and runs inside the
    // error boundary. Sender is the object that raised the event; none of
    // them looks at it.
    void FormCreate(QObject* Sender);
    void BackupFileButtonClick(QObject* Sender);
    void RestoreFileButtonClick(QObject* Sender);
    void BackupButtonClick(QObject* Sender);
    void FormCloseQuery(QObject* Sender, bool& CanClose);
    void RestoreButtonClick(QObject* Sender);
    void BackupPasswordCheckBoxClick(QObject* Sender);
    void RestorePasswordCheckBoxClick(QObject* Sender);
    void HomepageLabelClick(QObject* Sender);
    void PageControlChange(QObject* Sender);

    const std::u16string& AppPath() const { return FAppPath; }
    const std::u16string& ProfilesPath() const { return FProfilesPath; }

    static const QString kHomepageHost;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BindHandlers();
    void ScaleFromDesign();
    // Enables or disables an edit box, gives it the matching colour and
    // paints it at once, so that the change shows during an archiver run.
    void SetEditEnabled(QLineEdit* edit, bool enabled);
    // Trims an entered name or password in its box, where the user sees it.
    static void TrimInPlace(QLineEdit* edit);

    // Backup page
    std::u16string BuildExclusionSwitches() const;
    std::optional<std::u16string> BuildBackupPasswordSwitch();
    void LockBackupPage();
    void UnlockBackupPage();

    // Restore page
    std::optional<std::u16string> BuildRestorePasswordSwitch();
    void LockRestorePage();
    void UnlockRestorePage();

    // Archiver
    void SetProgressText(const QString& text);
    bool RunArchiver(const std::u16string& arguments, bool testRun);
    bool CheckInstallation();

    // Browser guard
    bool IsBrowserRunning();

    std::u16string FAppPath;      // the program folder, ending with the separator
    std::u16string FProfilesPath; // Firefox's profiles folder, no trailing separator

    FileDialog SaveDialog{FileDialog::Mode::Save};
    FileDialog OpenDialog{FileDialog::Mode::Open};

    std::optional<std::u16string> executablePath_;
};

// The one window, created at start-up.
extern TBackupForm* BackupForm;

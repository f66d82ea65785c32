#pragma once
// TBackupForm: the program's one window on Linux. It is built from the
// layout table (ui/Layout.h) that the Win32 window is built from too; it implements the form
// through which the flows below it (operations, archiver, guard) read and drive its controls, and
// its handlers are one call into those flows.
//
//   BackupForms.cpp   creation, scaling, the handlers
//   FormControls.cpp  the form's members over the Qt widgets
//   ChildRun.cpp      running the archiver in the event loop

#include "FileDialog.h"
#include "LayoutBuilder.h"
#include "ui/Form.h"

#include <QWidget>
#include <optional>
#include <string>

class QCloseEvent;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QTabWidget;
class QProcess;

class TBackupForm : public QWidget, public ui::Form {
    Q_OBJECT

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

    // ui::Form
    std::u16string Text(std::string_view control) const override;
    void SetText(std::string_view control, const std::u16string& text) override;
    bool Checked(std::string_view control) const override;
    void SetChecked(std::string_view control, bool checked) override;
    bool OwnEnabled(std::string_view control) const override;
    void SetEnabled(std::string_view control, bool enabled) override;
    std::vector<ui::BackupItem> BackupItems() const override;
    int ActivePage() const override;
    std::string FocusedControl() const override;
    void SetFocus(std::string_view control) override;
    ui::BoxButton ShowMessage(ui::BoxKind kind, const std::u16string& text,
                              ui::BoxButtons buttons) override;
    void SetProgressBar(std::string_view control, std::optional<int> percent) override;
    void SetBusyCursor(bool busy) override;
    void ProcessMessages() override;
    ui::ChildOutcome RunChild(const ui::ChildProcess& child,
                              const std::function<void(std::string_view)>& onOutput) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BindHandlers();
    void ScaleFromDesign();
    QWidget* Control(std::string_view name) const;
    template <class T> T* Find(std::string_view name) const {
        return qobject_cast<T*>(Control(name));
    }
    // Asks whether to stop the archiver's run under way, and stops it on
    // Yes; after the close button the window then closes.
    void AskToStopRun(bool thenClose);
    // Enables or disables an edit box, gives it the matching colour and
    // paints it at once, so that the change shows during an archiver run.
    void SetEditEnabled(QLineEdit* edit, bool enabled);

    std::u16string FAppPath;      // the program folder, ending with the separator
    std::u16string FProfilesPath; // Firefox's profiles folder, no trailing separator

    FileDialog SaveDialog{FileDialog::Mode::Save};
    FileDialog OpenDialog{FileDialog::Mode::Open};

    std::optional<std::u16string> executablePath_;
    ui::qt::LayoutWidgets controls_; // by name

    // The controls that the window's own behaviours use.
    QTabWidget* PageControl = nullptr;
    QWidget* BackupTabSheet = nullptr;
    QWidget* RestoreTabSheet = nullptr;
    QWidget* AboutTabSheet = nullptr;
    QLabel* HomepageLabel = nullptr;
    QWidget* BackupItemsGroupBox = nullptr;
    QLabel* AboutStaticText = nullptr;

    QProcess* runningChild_ = nullptr; // while RunChild waits
    bool stopAsked_ = false;           // the question is on screen
    bool stopRequested_ = false;       // answered Yes during this run
    bool closeAfterRun_ = false;
};

// Ends a child: its input closed, SIGTERM, SIGKILL after a short grace.
void StopChild(QProcess& process);

// The one window, created at start-up.
extern TBackupForm* BackupForm;

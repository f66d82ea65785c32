#pragma once
// TBackupForm: the program's one window on Linux. It is built from the
// layout table (ui/Layout.h) that the Win32 window is built from too; it
// implements the form through which the flows read and drive its controls,
// and leaves what both windows do alike to the window controller.
//
//   BackupForms.cpp     creation, scaling, the handlers, the keys
//   FormControls.cpp    the form's members over the Qt widgets
//   EventLoopRunner.cpp running the archiver in the event loop

#include "EventLoopRunner.h"
#include "FileDialog.h"
#include "LayoutBuilder.h"
#include "flows/Form.h"
#include "ui/WindowController.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

class QCloseEvent;
class QKeyEvent;
class QLineEdit;
class QTabWidget;

class TBackupForm : public QWidget, public flows::Form {
    Q_OBJECT

public:
    // The program folder is the folder of the executable; tests may name
    // another executable path to work in a folder of their own.
    explicit TBackupForm(std::optional<std::u16string> executablePath = std::nullopt,
                         QWidget* parent = nullptr);

    // The window's own event handlers, bound in the constructor like the
    // controller's (ui::HandlerTable); each runs inside the error boundary.
    void FormCreate();
    void BackupFileButtonClick();
    void RestoreFileButtonClick();
    void FormCloseQuery(bool& CanClose);
    void HomepageLabelClick();

    // What both windows do alike, the handlers that reach the flows among it.
    ui::WindowController& Controller() { return controller_; }

    // At start, before the window takes input.
    void FinishInterruptedRestore();

    const std::u16string& AppPath() const { return controller_.AppPath(); }
    const std::u16string& ProfilesPath() const { return controller_.ProfilesPath(); }

    // flows::Form
    std::u16string Text(std::string_view control) const override;
    void SetText(std::string_view control, const std::u16string& text) override;
    bool Checked(std::string_view control) const override;
    void SetChecked(std::string_view control, bool checked) override;
    bool OwnEnabled(std::string_view control) const override;
    void SetEnabled(std::string_view control, bool enabled) override;
    std::vector<flows::ItemCheckBox> BackupItems() const override;
    int ActivePage() const override;
    std::string FocusedControl() const override;
    void SetFocus(std::string_view control) override;
    flows::BoxButton ShowMessage(flows::BoxKind kind, const std::u16string& text,
                                 flows::BoxButtons buttons) override;
    void SetProgressBar(std::string_view control, std::optional<int> percent) override;
    void SetBusyCursor(bool busy) override;
    void ProcessMessages() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BindHandlers();
    // Calls `handler` on the control's event.
    void Bind(std::string_view control, std::function<void()> handler);
    // A handler inside the error boundary; after a run stopped from the
    // close button, the window then closes.
    void Handle(const std::function<void()>& handler);
    void ScaleFromDesign();
    QWidget* Control(std::string_view name) const;
    template <class T> T* Find(std::string_view name) const {
        return qobject_cast<T*>(Control(name));
    }
    // Enables or disables an edit box, gives it the matching colour and
    // paints it at once, so that the change shows during an archiver run.
    void SetEditEnabled(QLineEdit* edit, bool enabled);

    FileDialog SaveDialog{FileDialog::Mode::Save};
    FileDialog OpenDialog{FileDialog::Mode::Open};

    std::optional<std::u16string> executablePath_;
    ui::qt::LayoutWidgets controls_; // by name
    ui::qt::EventLoopRunner runner_;
    ui::WindowController controller_{*this, runner_};

    // The controls that the window's own behaviours use.
    QTabWidget* PageControl = nullptr;
};

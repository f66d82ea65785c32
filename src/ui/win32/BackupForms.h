#pragma once
// TBackupForm: the program's one window on Windows, straight on the common
// controls. It is built from the layout table (ui/Layout.h) that the Qt
// window is built from too; it implements the form through which the flows
// below it read and drive its controls, and leaves what both windows do
// alike to the window controller.
//
//   BackupForms.cpp    creation, the handlers, the window procedure
//   Keyboard.cpp       Tab, Enter and Escape; no input to a locked page
//   FormControls.cpp   the form's members over the controls
//   MessageLoopRunner  running the archiver while the window keeps painting
//   LayoutBuilder.cpp  the controls from the layout table, at the monitor's dpi

#include "FileDialog.h"
#include "LayoutBuilder.h"
#include "MessageLoopRunner.h"
#include "flows/Form.h"
#include "ui/WindowController.h"

#include <functional>
#include <string>
#include <windows.h>

class TBackupForm : public flows::Form {
public:
    TBackupForm() = default;
    ~TBackupForm() override;
    TBackupForm(const TBackupForm&) = delete;
    TBackupForm& operator=(const TBackupForm&) = delete;

    // Creates the window and its controls and runs FormCreate; the window
    // is shown by the caller. nullptr when the system refuses the window.
    HWND Create(HINSTANCE instance);
    HWND Handle() const { return FHandle; }

    // The keys that the window handles before a message is dispatched
    // (Tab, Enter, Escape, and none at all for a locked page). True when
    // the message has been dealt with and is not to be dispatched.
    bool PreTranslateMessage(const MSG& message);

    // The window's own event handlers, bound like the controller's
    // (ui::HandlerTable); each runs inside the error boundary.
    void FormCreate();
    void BackupFileButtonClick();
    void RestoreFileButtonClick();
    void FormCloseQuery(bool& CanClose);
    void HomepageLabelClick();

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

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // A control's click: its handler, by the handler table.
    void Click(int id, HWND sender);
    // A control's event (click, change of tick or of page): the handler
    // bound to it, the controller's or the window's own.
    void Event(std::string_view control);
    // A handler inside the error boundary; after a run stopped from the
    // close button, the window then closes.
    void Handle(const std::function<void()>& handler);
    void Close();
    void ShowActivePage();
    // The next (or previous) control that takes the focus by the Tab key.
    void MoveFocus(bool forward);
    // The arrow keys on a backup item: the next (or previous) item. False
    // when the focus is on none of them.
    bool MoveAmongBackupItems(bool forward);
    // Ctrl+Tab and its kin: the next (or previous) page, as the user switches it.
    void SwitchPage(bool forward);
    bool InsideLockedPages(HWND window) const;
    HWND Control(std::string_view name) const;
    std::string NameOf(HWND window) const;

    ui::win32::FileDialog SaveDialog{ui::win32::FileDialog::Mode::Save};
    ui::win32::FileDialog OpenDialog{ui::win32::FileDialog::Mode::Open};

    HWND FHandle = nullptr;
    ui::win32::LayoutWindows controls_; // by name
    HWND PageControl = nullptr;
    HWND HomepageLabel = nullptr;
    HWND AboutStaticText = nullptr;

    HWND lastFocus_ = nullptr; // the focus while the window is inactive
    int busy_ = 0;             // the busy cursor is on
    ui::win32::MessageLoopRunner runner_{[this] { ProcessMessages(); }};
    ui::WindowController controller_{*this, runner_};
};

#pragma once
// TBackupForm: the program's one window on Windows, straight on the common
// controls. It is built from the layout table (ui/Layout.h) that the Qt
// window is built from too; it implements the form through which the flows
// below it (operations, archiver, guard) read and drive its controls, and
// its handlers are one call into those flows.
//
//   BackupForms.cpp    creation, the handlers, the window procedure
//   Keyboard.cpp       Tab, Enter and Escape; no input to a locked page
//   FormControls.cpp   the form's members over the controls
//   ChildRun.cpp       running the archiver while the window keeps painting
//   LayoutBuilder.cpp  the controls from the layout table, at the monitor's dpi

#include "FileDialog.h"
#include "LayoutBuilder.h"
#include "ui/Form.h"

#include <string>
#include <windows.h>

namespace platform {
class HiddenChild;
}

class TBackupForm : public ui::Form {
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

    // Event handlers, each run inside the error boundary. Sender is the
    // window that raised the event; none of them looks at it.
    void FormCreate(HWND Sender);
    void BackupFileButtonClick(HWND Sender);
    void RestoreFileButtonClick(HWND Sender);
    void BackupButtonClick(HWND Sender);
    void FormCloseQuery(HWND Sender, bool& CanClose);
    void RestoreButtonClick(HWND Sender);
    void BackupPasswordCheckBoxClick(HWND Sender);
    void RestorePasswordCheckBoxClick(HWND Sender);
    void HomepageLabelClick(HWND Sender);
    void PageControlChange(HWND Sender);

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

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // A control's click: its handler inside the error boundary; after a run
    // stopped from the close button, the window then closes.
    void Click(int id, HWND sender);
    void Run(void (TBackupForm::*handler)(HWND), HWND sender);
    void Close();
    void ShowActivePage();
    // Asks whether to stop the archiver's run under way, and stops it on
    // Yes; after the close button the window then closes.
    void AskToStopRun(bool thenClose);
    // The next (or previous) control that takes the focus by the Tab key.
    void MoveFocus(bool forward);
    bool InsideLockedPages(HWND window) const;
    HWND Control(std::string_view name) const;
    std::string NameOf(HWND window) const;

    std::u16string FAppPath;      // the program folder, ending with a backslash
    std::u16string FProfilesPath; // Firefox's profiles folder, no trailing backslash

    ui::win32::FileDialog SaveDialog{ui::win32::FileDialog::Mode::Save};
    ui::win32::FileDialog OpenDialog{ui::win32::FileDialog::Mode::Open};

    HWND FHandle = nullptr;
    ui::win32::LayoutWindows controls_; // by name
    HWND PageControl = nullptr;
    HWND HomepageLabel = nullptr;
    HWND AboutStaticText = nullptr;

    HWND lastFocus_ = nullptr;                      // the focus while the window is inactive
    int busy_ = 0;                                  // the busy cursor is on
    platform::HiddenChild* runningChild_ = nullptr; // while RunChild waits
    bool stopAsked_ = false;                        // the question is on screen
    bool stopRequested_ = false;                    // answered Yes during this run
    bool closeAfterRun_ = false;
};

// The one window, created at start-up.
extern TBackupForm* BackupForm;

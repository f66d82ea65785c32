// The form's members over the Win32 controls: the flows name a control, and
// these find its window and read or change it in the way its kind needs.
#include "BackupForms.h"
#include "MessageBox.h"
#include "Text.h"
#include "flows/Texts.h"
#include "ui/Layout.h"

#include <commctrl.h>
#include <stdexcept>

using ui::win32::Wide;

HWND TBackupForm::Control(std::string_view name) const {
    const HWND control = controls_.Window(name);
    if (!control)
        throw std::logic_error("No control named " + std::string(name));
    return control;
}

std::string TBackupForm::NameOf(HWND window) const {
    const ui::Control* row = window ? controls_.RowOf(window) : nullptr;
    return row ? std::string(row->name) : std::string();
}

std::u16string TBackupForm::Text(std::string_view control) const {
    const HWND window = Control(control);
    if (const std::u16string* full = controls_.FullText(window))
        return *full;
    return ui::win32::WindowText(window);
}

void TBackupForm::SetText(std::string_view control, const std::u16string& text) {
    const HWND window = Control(control);
    if (controls_.FullText(window))
        controls_.SetElidedText(window, text);
    else
        SetWindowTextW(window, Wide(text));
}

bool TBackupForm::Checked(std::string_view control) const {
    return SendMessageW(Control(control), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TBackupForm::SetChecked(std::string_view control, bool checked) {
    const HWND box = Control(control);
    if (Checked(control) == checked)
        return;
    SendMessageW(box, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    // A changed tick is a click, from code as from the user.
    Event(control);
}

bool TBackupForm::OwnEnabled(std::string_view control) const {
    // A window's own setting: disabling a parent leaves its children's as they are.
    return IsWindowEnabled(Control(control)) != FALSE;
}

void TBackupForm::SetEnabled(std::string_view control, bool enabled) {
    const HWND window = Control(control);
    EnableWindow(window, enabled);
    // An edit box takes its colour from its state (WM_CTLCOLOREDIT) and is
    // painted at once, so that the change shows during an archiver run.
    const ui::Control* row = controls_.RowOf(window);
    if (row && row->kind == ui::ControlKind::Edit)
        RedrawWindow(window, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
}

std::vector<flows::ItemCheckBox> TBackupForm::BackupItems() const {
    return ui::BackupItemsOf(*this);
}

int TBackupForm::ActivePage() const {
    return static_cast<int>(SendMessageW(PageControl, TCM_GETCURSEL, 0, 0));
}

std::string TBackupForm::FocusedControl() const {
    const HWND focus = GetFocus();
    if (focus && IsChild(FHandle, focus))
        return NameOf(focus);
    return NameOf(lastFocus_); // the window is not active: where the focus will come back to
}

void TBackupForm::SetFocus(std::string_view control) {
    const HWND window = Control(control);
    if (GetActiveWindow() == FHandle)
        ::SetFocus(window);
    else
        lastFocus_ = window;
}

flows::BoxButton TBackupForm::ShowMessage(flows::BoxKind kind, const std::u16string& text,
                                          flows::BoxButtons buttons) {
    return ui::win32::ShowMessageBox(FHandle, kind, std::u16string(flows::texts::BoxTitle(kind)),
                                     text, buttons);
}

void TBackupForm::SetProgressBar(std::string_view control, std::optional<int> percent) {
    const HWND bar = Control(control);
    if (percent)
        SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(*percent), 0);
    ShowWindow(bar, percent ? SW_SHOW : SW_HIDE);
}

void TBackupForm::SetBusyCursor(bool busy) {
    busy_ += busy ? 1 : -1;
    SetCursor(LoadCursorW(nullptr, busy_ > 0 ? IDC_WAIT : IDC_ARROW));
}

void TBackupForm::ProcessMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // For the message loop that is waiting for it.
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        if (!PreTranslateMessage(message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

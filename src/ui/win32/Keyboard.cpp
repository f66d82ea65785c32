// The keys the window handles itself, before a message is dispatched: it
// has no dialog manager, so Tab follows the layout's tab order, Enter
// presses the focused push button (no button is a default button), the
// arrow keys move among the backup items as in a dialog's group, Ctrl+Tab
// and its kin switch pages, and
// Escape asks to stop a run under way. While an operation has locked the
// pages, no key reaches them.
#include "BackupForms.h"
#include "ErrorBoundary.h"
#include "ui/Layout.h"

#include <commctrl.h>

namespace {

bool IsPushButton(HWND window) {
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    const auto style = GetWindowLongPtrW(window, GWL_STYLE) & BS_TYPEMASK;
    return _wcsicmp(className, L"Button") == 0 &&
           (style == BS_PUSHBUTTON || style == BS_DEFPUSHBUTTON);
}

bool IsEdit(HWND window) {
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    return _wcsicmp(className, L"Edit") == 0;
}

bool Pressed(int key) {
    return GetKeyState(key) < 0;
}

} // namespace

bool TBackupForm::InsideLockedPages(HWND window) const {
    return !IsWindowEnabled(PageControl) && (window == PageControl || IsChild(PageControl, window));
}

bool TBackupForm::PreTranslateMessage(const MSG& message) {
    if (!FHandle || message.message < WM_KEYFIRST || message.message > WM_KEYLAST)
        return false;
    if (message.hwnd != FHandle && !IsChild(FHandle, message.hwnd))
        return false;

    const bool keyDown = message.message == WM_KEYDOWN;
    if (keyDown && message.wParam == VK_ESCAPE && runner_.Busy()) {
        ui::win32::RunGuarded(FHandle, [this] { controller_.AskToStop(false); });
        return true;
    }
    // Alt keys (Alt+F4 among them) still reach the window: the close guard answers them.
    const bool plainKey =
        message.message == WM_KEYDOWN || message.message == WM_KEYUP || message.message == WM_CHAR;
    if (plainKey && InsideLockedPages(message.hwnd))
        return true;

    // Ctrl+Tab and Ctrl+PgDn go to the next page, Ctrl+Shift+Tab and
    // Ctrl+PgUp to the one before, round at the ends, as in a property sheet.
    if (keyDown && Pressed(VK_CONTROL) && !Pressed(VK_MENU) &&
        (message.wParam == VK_TAB || message.wParam == VK_NEXT || message.wParam == VK_PRIOR)) {
        if (IsWindowEnabled(PageControl))
            SwitchPage(message.wParam == VK_NEXT ||
                       (message.wParam == VK_TAB && !Pressed(VK_SHIFT)));
        return true;
    }
    if (keyDown && message.wParam == VK_TAB && !Pressed(VK_CONTROL) && !Pressed(VK_MENU)) {
        MoveFocus(!Pressed(VK_SHIFT));
        return true;
    }
    if (keyDown && !Pressed(VK_CONTROL) && !Pressed(VK_MENU)) {
        const WPARAM key = message.wParam;
        const bool next = key == VK_DOWN || key == VK_RIGHT;
        if ((next || key == VK_UP || key == VK_LEFT) && MoveAmongBackupItems(next))
            return true;
    }
    if (keyDown && message.wParam == VK_RETURN) {
        const HWND focus = GetFocus();
        if (focus && IsPushButton(focus) && IsWindowEnabled(focus))
            SendMessageW(FHandle, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(focus), BN_CLICKED),
                         reinterpret_cast<LPARAM>(focus));
        return true; // an edit box has nothing to do with it
    }
    return false;
}

void TBackupForm::SwitchPage(bool forward) {
    const auto count = SendMessageW(PageControl, TCM_GETITEMCOUNT, 0, 0);
    if (count <= 0)
        return;
    const auto active = SendMessageW(PageControl, TCM_GETCURSEL, 0, 0);
    SendMessageW(PageControl, TCM_SETCURSEL,
                 static_cast<WPARAM>((active + (forward ? 1 : count - 1)) % count), 0);
    // The focus stays on the page control when it is there, and goes there
    // from a page that is no longer shown.
    const HWND focus = GetFocus();
    ShowActivePage();
    if (focus != PageControl)
        ::SetFocus(PageControl);
    Event("PageControl");
}

bool TBackupForm::MoveAmongBackupItems(bool forward) {
    // As the dialog manager moves among a group's controls: the items in
    // their tab order, round from the last to the first.
    std::vector<HWND> items;
    for (const ui::Control* stop : ui::TabStops())
        if (stop->parent == "BackupItemsGroupBox")
            items.push_back(Control(stop->name));
    const auto at = std::find(items.begin(), items.end(), GetFocus());
    if (at == items.end())
        return false;
    const std::size_t index = static_cast<std::size_t>(at - items.begin());
    ::SetFocus(items[(index + (forward ? 1 : items.size() - 1)) % items.size()]);
    return true;
}

void TBackupForm::MoveFocus(bool forward) {
    // The stops that can take the focus now: shown (on the active page) and
    // enabled, with every parent.
    std::vector<HWND> stops;
    for (const ui::Control* stop : ui::TabStops()) {
        const HWND window = Control(stop->name);
        bool enabled = IsWindowVisible(window) != FALSE;
        for (HWND w = window; enabled && w && w != FHandle; w = GetParent(w))
            enabled = IsWindowEnabled(w) != FALSE;
        if (enabled)
            stops.push_back(window);
    }
    if (stops.empty())
        return;
    const HWND focus = GetFocus();
    const auto at = std::find(stops.begin(), stops.end(), focus);
    std::size_t next = 0;
    if (at == stops.end())
        next = forward ? 0 : stops.size() - 1;
    else if (forward)
        next = (static_cast<std::size_t>(at - stops.begin()) + 1) % stops.size();
    else
        next = (static_cast<std::size_t>(at - stops.begin()) + stops.size() - 1) % stops.size();
    ::SetFocus(stops[next]);
    // Tabbing into an edit box selects its text, as in a dialog.
    if (IsEdit(stops[next]))
        SendMessageW(stops[next], EM_SETSEL, 0, -1);
}

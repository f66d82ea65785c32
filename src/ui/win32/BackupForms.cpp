/*
 * Creates the main window, routes its messages and leads control events to their handlers. Create
 * passes the object through CreateWindowExW; WindowProc keeps it in the window's user data and
 * forwards messages to HandleMessage. A click or page change travels by control name through Event
 * to Handle, which runs the handler inside the error boundary. Closing asks FormCloseQuery first:
 * consent destroys the window and posts the quit message, while refusal asks the controller to
 * stop, and Handle posts another WM_CLOSE once the controller says so.
 */
#include "BackupForms.h"

#include "ErrorBoundary.h"
#include "Text.h"
#include "platform/Locations.h"

#include <algorithm>
#include <commctrl.h>
#include <shellapi.h>

namespace {

constexpr wchar_t kWindowClass[] = L"TBackupForm";

// The application's icon, from the program's resources.
constexpr int kApplicationIconId = 1;

// The handlers the window serves itself: its dialogs and the link.
constexpr ui::Binding<TBackupForm> kOwnHandlers[] = {
    {"BackupFileButton", &TBackupForm::BackupFileButtonClick},
    {"RestoreFileButton", &TBackupForm::RestoreFileButtonClick},
    {"HomepageLabel", &TBackupForm::HomepageLabelClick},
};

} // namespace

TBackupForm::~TBackupForm() {
    // FHandle is not cleared when the window goes, so it may name one already destroyed. When
    // destroyed here, the window still sends WM_DESTROY to this object, whose members are alive
    // until this body ends.
    if (FHandle && IsWindow(FHandle))
        DestroyWindow(FHandle);
}

HWND TBackupForm::Create(HINSTANCE instance) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kApplicationIconId));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kWindowClass;
    RegisterClassExW(&windowClass);

    // A fixed border with the system menu and the close button only.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    const std::wstring caption = ui::win32::Wide(ui::kWindowCaption);
    // WM_NCCREATE arrives during this call and sets FHandle, which is why the returned handle is
    // only tested. The window starts at 0 by 0, so its size is read further down, after Place.
    if (!CreateWindowExW(WS_EX_CONTROLPARENT, kWindowClass, caption.c_str(), style, CW_USEDEFAULT,
                         CW_USEDEFAULT, 0, 0, nullptr, nullptr, instance, this))
        return nullptr;

    controls_.Build(FHandle, instance);
    // Needs Build to have run: Control throws for a name that has no window.
    PageControl = Control("PageControl");
    HomepageLabel = Control("HomepageLabel");
    AboutStaticText = Control("AboutStaticText");
    controls_.Place(FHandle, ui::win32::DpiOf(FHandle));

    // Centred on the desktop (all monitors), never left of or above its
    // top-left corner.
    RECT bounds;
    GetWindowRect(FHandle, &bounds);
    const int width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    // A virtual screen starting at -1920 and 3840 wide puts a window 600 wide at -1920 + 1620 =
    // -300. A window wider than the screen makes the offset negative, and max then picks the left
    // edge.
    const int x = std::max(left, left + (GetSystemMetrics(SM_CXVIRTUALSCREEN) - width) / 2);
    const int y = std::max(top, top + (GetSystemMetrics(SM_CYVIRTUALSCREEN) - height) / 2);
    SetWindowPos(FHandle, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

    // The first control in the tab order has the focus when the window first shows.
    lastFocus_ = PageControl;
    // Comes last because FormCreate uses PageControl. An error in it is shown in a box, and Create
    // still returns the handle.
    ui::win32::RunGuarded(FHandle, [this] { FormCreate(); });
    return FHandle;
}

LRESULT CALLBACK TBackupForm::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* form =
            static_cast<TBackupForm*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        form->FHandle = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<TBackupForm*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Some messages, such as WM_GETMINMAXINFO, come before WM_NCCREATE, when no form is stored
    // yet.
    if (!form)
        return DefWindowProcW(window, message, wParam, lParam);
    return form->HandleMessage(message, wParam, lParam);
}

// A case that returns has finished with the message; one that breaks leaves it to DefWindowProcW.
LRESULT TBackupForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        // BN_CLICKED, and STN_CLICKED of the home page link (the same code).
        if (lParam && HIWORD(wParam) == BN_CLICKED)
            Click(LOWORD(wParam), reinterpret_cast<HWND>(lParam));
        return 0;
    case WM_NOTIFY: {
        const auto* notice = reinterpret_cast<const NMHDR*>(lParam);
        // The tab control only marks the new tab, so the pages are swapped here, before the
        // handler runs and can look at them.
        if (notice->hwndFrom == PageControl && notice->code == TCN_SELCHANGE) {
            ShowActivePage();
            Event("PageControl");
        }
        return 0;
    }
    // Disabled edit boxes ask through WM_CTLCOLORSTATIC, as labels do, so both messages are
    // handled and the row's kind tells them apart. SetBkColor colours behind the characters and
    // the returned brush fills the rest, so the two must agree. The system owns the brush; it must
    // not be deleted.
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC: {
        // An edit box has the window colour while enabled and the button
        // face while disabled.
        const auto control = reinterpret_cast<HWND>(lParam);
        const ui::Control* row = controls_.RowOf(control);
        if (!row || row->kind != ui::ControlKind::Edit)
            break;
        const auto dc = reinterpret_cast<HDC>(wParam);
        const int colour = IsWindowEnabled(control) ? COLOR_WINDOW : COLOR_BTNFACE;
        SetBkColor(dc, GetSysColor(colour));
        if (IsWindowEnabled(control))
            SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(colour));
    }
    case WM_SETCURSOR:
        // Tested before the link, so that the wait cursor shows there too. TRUE ends the
        // processing; otherwise the default handling would set the cursor again.
        if (busy_ > 0) {
            SetCursor(LoadCursorW(nullptr, IDC_WAIT));
            return TRUE;
        }
        if (reinterpret_cast<HWND>(wParam) == HomepageLabel) {
            SetCursor(LoadCursorW(nullptr, IDC_HAND));
            return TRUE;
        }
        break;
    case WM_ACTIVATE:
        // The focus is the window's own: it leaves with the window and comes back with it.
        if (LOWORD(wParam) == WA_INACTIVE) {
            const HWND focus = GetFocus();
            if (focus && IsChild(FHandle, focus))
                lastFocus_ = focus;
        } else if (lastFocus_ && IsWindow(lastFocus_)) {
            ::SetFocus(lastFocus_);
        }
        // DefWindowProcW is bypassed because it would put the focus on the window itself.
        return 0;
    case WM_DPICHANGED: {
        // The high word is the new dpi. Only the position is taken from the suggested rectangle;
        // SWP_NOSIZE keeps the size the window has after Place.
        controls_.Place(FHandle, HIWORD(wParam));
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(FHandle, nullptr, suggested->left, suggested->top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_CLOSE:
        Close();
        return 0;
    case WM_QUERYENDSESSION: {
        // Logging off asks the window too, and is refused in the same way.
        bool CanClose = true;
        ui::win32::RunGuarded(FHandle, [&] { FormCloseQuery(CanClose); });
        return CanClose;
    }
    case WM_DESTROY:
        controls_.ForgetEditBoxNames();
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(FHandle, message, wParam, lParam);
}

// The sender must have a row in the table and the id must be that row's; otherwise the click is
// dropped.
void TBackupForm::Click(int id, HWND sender) {
    const ui::Control* row = controls_.RowOf(sender);
    if (row && row->id == id)
        Event(row->name);
}

// The controller's table is asked first, so a name bound in both reaches only the controller; a
// name in neither does nothing. SetChecked calls this too, so one handler can run nested in
// another.
void TBackupForm::Event(std::string_view control) {
    if (const auto handler = ui::HandlerOf(ui::HandlerTable(), control))
        Handle([this, handler] { (controller_.*handler)(); });
    else if (const auto own = ui::HandlerOf<TBackupForm>(kOwnHandlers, control))
        Handle([this, own] { (this->*own)(); });
}

// The close request is checked even after a handler that failed, since RunGuarded returns
// normally. WM_CLOSE is posted so that Close runs from a later message and not inside this call.
void TBackupForm::Handle(const std::function<void()>& handler) {
    ui::win32::RunGuarded(FHandle, handler);
    // A run stopped from the close button: the window goes once the
    // operation has wound down.
    if (controller_.TakeCloseAfterOperation())
        PostMessageW(FHandle, WM_CLOSE, 0, 0);
}

void TBackupForm::Close() {
    // Stays true if the query throws, because the assignment in FormCloseQuery is then never
    // reached: the error is shown and the window closes.
    bool CanClose = true;
    ui::win32::RunGuarded(FHandle, [&] { FormCloseQuery(CanClose); });
    if (CanClose)
        DestroyWindow(FHandle);
    else
        ui::win32::RunGuarded(FHandle, [this] { controller_.AskToStop(true); });
}

// Relies on the table listing the pages in tab order: with index 1 selected, the second page is
// shown and the others are hidden. With no selection the index is -1 and all are hidden.
void TBackupForm::ShowActivePage() {
    const auto active = SendMessageW(PageControl, TCM_GETCURSEL, 0, 0);
    int index = 0;
    for (const ui::Control* page : ui::ChildrenOf("PageControl"))
        ShowWindow(Control(page->name), index++ == active ? SW_SHOW : SW_HIDE);
}

void TBackupForm::FormCreate() {
    controller_.FormCreate(platform::ExecutablePath());
    // Set from code, the page raises no page-change event.
    if (ActivePage() != flows::kBackupPage) {
        SendMessageW(PageControl, TCM_SETCURSEL, flows::kBackupPage, 0);
        // Without that event nothing else would swap the visible page.
        ShowActivePage();
    }
}

void TBackupForm::FinishInterruptedRestore() {
    ui::win32::RunGuarded(FHandle, [this] { controller_.FinishInterruptedRestore(); });
}

// A cancelled dialog leaves the edit box as it was.
void TBackupForm::BackupFileButtonClick() {
    if (SaveDialog.Execute(FHandle))
        SetText("BackupFileEdit", SaveDialog.FileName);
}

void TBackupForm::RestoreFileButtonClick() {
    if (OpenDialog.Execute(FHandle))
        SetText("RestoreFileEdit", OpenDialog.FileName);
}

void TBackupForm::FormCloseQuery(bool& CanClose) {
    CanClose = controller_.FormCloseQuery();
}

void TBackupForm::HomepageLabelClick() {
    // A failure to open the page is not reported.
    const std::wstring address = L"http://" + ui::win32::Wide(ui::kHomepageHost);
    ShellExecuteW(FHandle, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

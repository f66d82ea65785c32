#include "LayoutBuilder.h"

#include "Elide.h"
#include "Text.h"

#include <algorithm>
#include <cmath>
#include <commctrl.h>
#include <oleacc.h>

namespace ui::win32 {
namespace {

constexpr wchar_t kPageClass[] = L"TTabSheet";

// What the controls inside a page or a group box tell their parent goes to
// the window, where the handlers are.
bool IsForwarded(UINT message) {
    switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        return true;
    default:
        return false;
    }
}

LRESULT CALLBACK PageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    if (IsForwarded(message))
        return SendMessageW(GetAncestor(page, GA_ROOT), message, wParam, lParam);
    return DefWindowProcW(page, message, wParam, lParam);
}

LRESULT CALLBACK GroupProc(HWND group, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                           DWORD_PTR) {
    if (IsForwarded(message))
        return SendMessageW(GetAncestor(group, GA_ROOT), message, wParam, lParam);
    if (message == WM_ERASEBKGND) {
        // A group box paints only its frame and caption; its inside, which
        // its parent leaves out, is the button face.
        RECT inside;
        GetClientRect(group, &inside);
        FillRect(reinterpret_cast<HDC>(wParam), &inside, GetSysColorBrush(COLOR_BTNFACE));
        return 1;
    }
    return DefSubclassProc(group, message, wParam, lParam);
}

void RegisterPageClass(HINSTANCE instance) {
    WNDCLASSEXW pageClass{};
    pageClass.cbSize = sizeof pageClass;
    pageClass.lpfnWndProc = PageProc;
    pageClass.hInstance = instance;
    pageClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    pageClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    pageClass.lpszClassName = kPageClass;
    RegisterClassExW(&pageClass); // fails harmlessly when it is registered already
}

struct Creation {
    const wchar_t* className;
    DWORD style;
    DWORD extendedStyle;
};

Creation CreationOf(const Control& c) {
    switch (c.kind) {
    case ControlKind::Label: {
        DWORD style = c.alignment == TextAlignment::Centre  ? SS_CENTER
                      : c.alignment == TextAlignment::Right ? SS_RIGHT
                                                            : SS_LEFTNOWORDWRAP;
        if (c.handCursor)
            style |= SS_NOTIFY; // it is clicked
        if (c.elideMiddle)
            style |= SS_NOPREFIX; // a path's "&" is a character
        return {L"STATIC", style, 0};
    }
    case ControlKind::StaticText:
        return {L"STATIC", SS_LEFT, 0}; // wraps at words; "&" marks an accelerator
    case ControlKind::PageControl:
        return {WC_TABCONTROLW, WS_TABSTOP | WS_CLIPCHILDREN, 0};
    case ControlKind::TabPage:
        return {kPageClass, WS_CLIPCHILDREN, WS_EX_CONTROLPARENT};
    case ControlKind::GroupBox:
        return {L"BUTTON", BS_GROUPBOX | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT};
    case ControlKind::Edit:
        return {L"EDIT", DWORD(WS_TABSTOP | ES_AUTOHSCROLL | (c.passwordChar ? ES_PASSWORD : 0)),
                WS_EX_CLIENTEDGE};
    case ControlKind::Button:
        return {L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON, 0};
    case ControlKind::CheckBox:
        return {L"BUTTON", WS_TABSTOP | BS_AUTOCHECKBOX, 0};
    case ControlKind::ProgressBar:
        return {PROGRESS_CLASSW, 0, 0};
    }
    return {L"STATIC", 0, 0};
}

// The system's class of accessibility annotations (CAccPropServices), which
// the import libraries leave out.
constexpr GUID kAccPropServicesClass = {
    0xb5f8350b, 0x0548, 0x48b1, {0xa6, 0xee, 0x88, 0xbd, 0x00, 0xb4, 0xa5, 0xe7}};

// The annotations, where COM and the system offer them; nullptr otherwise.
IAccPropServices* AccPropServices() {
    IAccPropServices* services = nullptr;
    if (FAILED(CoCreateInstance(kAccPropServicesClass, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IAccPropServices, reinterpret_cast<void**>(&services))))
        return nullptr;
    return services;
}

bool Overlap(const Bounds& a, const Bounds& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

// Lies over a sibling created before it, as a check box on its group's frame line.
bool CoversAnEarlierSibling(const Control& c) {
    for (const Control* sibling : ChildrenOf(c.parent)) {
        if (sibling == &c)
            return false;
        if (Overlap(sibling->bounds, c.bounds))
            return true;
    }
    return false;
}

// The caption's extent in the control's font.
SIZE CaptionSize(HWND control, HFONT font, std::u16string_view caption) {
    const HDC dc = GetDC(control);
    const HGDIOBJ old = SelectObject(dc, font);
    const std::wstring text = Wide(caption);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return size;
}

int AverageCharWidth(HWND control, HFONT font) {
    const HDC dc = GetDC(control);
    const HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return metrics.tmAveCharWidth;
}

// The check box's square at `dpi`, as the system draws it.
int CheckBoxSquare(UINT dpi) {
    using MetricsFunction = int(WINAPI*)(int, UINT);
    static const auto metricsForDpi = reinterpret_cast<MetricsFunction>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetSystemMetricsForDpi")));
    if (metricsForDpi)
        if (const int square = metricsForDpi(SM_CXMENUCHECK, dpi); square > 0)
            return square;
    return MulDiv(13, static_cast<int>(dpi), 96);
}

// The narrowest the control may be for its whole caption to show: 0 for
// what has no caption of its own to fit (edit boxes, pages, the word-wrapped
// text, the progress texts, which cut theirs in the middle).
int CaptionWidth(const Control& c, HWND control, HFONT font, UINT dpi) {
    if (c.caption.empty() || c.elideMiddle)
        return 0;
    const auto text = [&] { return static_cast<int>(CaptionSize(control, font, c.caption).cx); };
    switch (c.kind) {
    case ControlKind::Label:
        return text();
    case ControlKind::CheckBox:
        // The square, a gap of an average character, the text, room for the focus frame.
        return CheckBoxSquare(dpi) + AverageCharWidth(control, font) + text() +
               MulDiv(2, static_cast<int>(dpi), 96);
    case ControlKind::Button:
        return text() + MulDiv(16, static_cast<int>(dpi), 96);
    case ControlKind::GroupBox:
        // The caption stands in the frame's top line, indented on both sides.
        return text() + MulDiv(20, static_cast<int>(dpi), 96);
    default:
        return 0;
    }
}

} // namespace

int Scaled(int designPixels, UINT dpi) {
    return static_cast<int>(std::lround(designPixels * double(dpi) / kDesignDpi));
}

UINT DpiOf(HWND window) {
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow =
        reinterpret_cast<GetDpiForWindowFunction>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpiForWindow && window)
        if (const UINT dpi = getDpiForWindow(window))
            return dpi;
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

SIZE WindowSizeFor(HWND window, int clientWidth, int clientHeight, UINT dpi) {
    RECT bounds{0, 0, clientWidth, clientHeight};
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    const auto extendedStyle = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
    using AdjustFunction = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi = reinterpret_cast<AdjustFunction>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
    if (!adjustForDpi || !adjustForDpi(&bounds, style, FALSE, extendedStyle, dpi))
        AdjustWindowRectEx(&bounds, style, FALSE, extendedStyle);
    return {bounds.right - bounds.left, bounds.bottom - bounds.top};
}

LayoutWindows::~LayoutWindows() {
    FreeFonts();
}

void LayoutWindows::Build(HWND window, HINSTANCE instance) {
    RegisterPageClass(instance);
    for (const Control& c : Controls()) {
        const HWND parent = c.parent.empty() ? window : Window(c.parent);
        const Creation creation = CreationOf(c);
        DWORD style = WS_CHILD | WS_CLIPSIBLINGS | creation.style;
        // Of the pages, the first shows at start.
        const bool visible =
            c.kind == ControlKind::TabPage ? ChildrenOf(c.parent).front() == &c : c.visible;
        if (visible)
            style |= WS_VISIBLE;
        if (!c.enabled)
            style |= WS_DISABLED;
        const std::wstring caption = Wide(c.caption);
        const HWND control = CreateWindowExW(
            creation.extendedStyle, creation.className, caption.c_str(), style, 0, 0, 0, 0, parent,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), instance, nullptr);
        if (!control)
            continue;
        // Siblings stack in their order of creation, the first on top, as a
        // dialog's controls do: a screen reader names an edit box by the
        // label just before it in that order. A control that lies over an
        // earlier one goes on top, so that it shows.
        SetWindowPos(control, CoversAnEarlierSibling(c) ? HWND_TOP : HWND_BOTTOM, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        windows_.emplace(std::string(c.name), control);
        rows_.emplace(control, &c);
        if (c.elideMiddle)
            fullTexts_.emplace(control, std::u16string(c.caption));

        switch (c.kind) {
        case ControlKind::TabPage: {
            TCITEMW tab{};
            tab.mask = TCIF_TEXT;
            std::wstring text = caption;
            tab.pszText = text.data();
            const auto index = SendMessageW(parent, TCM_GETITEMCOUNT, 0, 0);
            SendMessageW(parent, TCM_INSERTITEMW, static_cast<WPARAM>(index),
                         reinterpret_cast<LPARAM>(&tab));
            break;
        }
        case ControlKind::GroupBox:
            SetWindowSubclass(control, GroupProc, 0, 0);
            break;
        case ControlKind::Edit:
            // 0: as long as an edit box can hold.
            SendMessageW(control, EM_SETLIMITTEXT, static_cast<WPARAM>(c.maxLength), 0);
            if (c.passwordChar)
                SendMessageW(control, EM_SETPASSWORDCHAR, c.passwordChar, 0);
            break;
        case ControlKind::CheckBox:
            SendMessageW(control, BM_SETCHECK, c.checked ? BST_CHECKED : BST_UNCHECKED, 0);
            break;
        case ControlKind::ProgressBar:
            SendMessageW(control, PBM_SETRANGE32, 0, 100);
            break;
        default:
            break;
        }
    }
    SendMessageW(Window("PageControl"), TCM_SETCURSEL, 0, 0);
    NameEditBoxes();
}

void LayoutWindows::NameEditBoxes() {
    IAccPropServices* services = AccPropServices();
    if (!services)
        return;
    for (const Control& c : Controls())
        if (const Control* label = c.kind == ControlKind::Edit ? LabelOf(c) : nullptr) {
            const std::wstring name = Wide(label->caption);
            services->SetHwndPropStr(Window(c.name), static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                     PROPID_ACC_NAME, name.c_str());
        }
    services->Release();
}

void LayoutWindows::ForgetEditBoxNames() {
    IAccPropServices* services = AccPropServices();
    if (!services)
        return;
    MSAAPROPID name = PROPID_ACC_NAME;
    for (const Control& c : Controls())
        if (c.kind == ControlKind::Edit)
            services->ClearHwndProps(Window(c.name), static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                     &name, 1);
    services->Release();
}

HFONT LayoutWindows::FontFor(const Font& font, UINT dpi) {
    const auto key = std::make_pair(font.points, font.underline);
    if (const auto found = fonts_.find(key); found != fonts_.end())
        return found->second;
    // The character height in pixels, as the design gives it at 120 dpi
    // (7.8 points: 13 pixels).
    const int height = -static_cast<int>(std::lround(font.points * dpi / 72.0));
    const HFONT created = CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, font.underline, FALSE,
                                      DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                      DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Tahoma");
    fonts_.emplace(key, created);
    return created;
}

void LayoutWindows::FreeFonts() {
    for (const auto& [key, font] : fonts_)
        DeleteObject(font);
    fonts_.clear();
}

void LayoutWindows::Place(HWND window, UINT dpi) {
    auto previous = std::move(fonts_);
    fonts_.clear();
    for (const Control& c : Controls()) {
        const HWND control = Window(c.name);
        if (!control)
            continue;
        const HFONT font = FontFor(c.font, dpi);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        int x = Scaled(c.bounds.x, dpi), y = Scaled(c.bounds.y, dpi);
        int width = Scaled(c.bounds.width, dpi), height = Scaled(c.bounds.height, dpi);
        if (c.autoSize && !c.caption.empty()) {
            const SIZE fitted = CaptionSize(control, font, c.caption);
            // A right-aligned label keeps its right edge.
            if (c.alignment == TextAlignment::Right)
                x += width - fitted.cx;
            width = fitted.cx;
            height = fitted.cy;
        } else {
            // Fonts do not scale in step with the dpi: a caption grows its
            // control where the design's width, scaled, is too narrow.
            width = std::max(width, CaptionWidth(c, control, font, dpi));
        }
        SetWindowPos(control, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    GrowGroupsToTheirContents(dpi);
    for (const auto& [control, text] : fullTexts_)
        ShowElided(control, text);
    for (const auto& [key, font] : previous)
        DeleteObject(font);
    const SIZE size =
        WindowSizeFor(window, Scaled(kClientWidth, dpi), Scaled(kClientHeight, dpi), dpi);
    SetWindowPos(window, nullptr, 0, 0, size.cx, size.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(window, nullptr, TRUE);
}

HWND LayoutWindows::Window(std::string_view name) const {
    const auto found = windows_.find(name);
    return found == windows_.end() ? nullptr : found->second;
}

const Control* LayoutWindows::RowOf(HWND window) const {
    const auto found = rows_.find(window);
    return found == rows_.end() ? nullptr : found->second;
}

// A group box keeps the design's margin right of its widest child.
void LayoutWindows::GrowGroupsToTheirContents(UINT dpi) {
    for (const Control& c : Controls()) {
        const HWND group = c.kind == ControlKind::GroupBox ? Window(c.name) : nullptr;
        if (!group)
            continue;
        int designRight = 0, right = 0;
        for (const Control* child : ChildrenOf(c.name)) {
            designRight = std::max(designRight, child->bounds.x + child->bounds.width);
            RECT bounds;
            GetWindowRect(Window(child->name), &bounds);
            MapWindowPoints(HWND_DESKTOP, group, reinterpret_cast<POINT*>(&bounds), 2);
            right = std::max(right, static_cast<int>(bounds.right));
        }
        RECT own;
        GetWindowRect(group, &own);
        const int need = right + Scaled(std::max(c.bounds.width - designRight, 0), dpi);
        if (need > own.right - own.left)
            SetWindowPos(group, nullptr, 0, 0, need, own.bottom - own.top,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void LayoutWindows::SetElidedText(HWND control, const std::u16string& text) {
    const auto found = fullTexts_.find(control);
    if (found == fullTexts_.end())
        return;
    found->second = text;
    ShowElided(control, text);
}

const std::u16string* LayoutWindows::FullText(HWND control) const {
    const auto found = fullTexts_.find(control);
    return found == fullTexts_.end() ? nullptr : &found->second;
}

// Measured in the control's own font, against its width as placed.
void LayoutWindows::ShowElided(HWND control, const std::u16string& text) const {
    RECT client{};
    GetClientRect(control, &client);
    const HDC dc = GetDC(control);
    const HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
    const std::u16string shown = ElideMiddle(dc, text, client.right - client.left);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    SetWindowTextW(control, Wide(shown));
}

} // namespace ui::win32

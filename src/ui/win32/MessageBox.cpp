/*
 * Shows the system's modal message box with the program's own button captions. ShowMessageBox
 * picks the box type, leaves its captions in a thread-local pointer and hooks its own thread; the
 * hook rewrites the buttons at the first activation, then removes itself. The pressed ID is mapped
 * back to a BoxButton.
 */
#include "MessageBox.h"

#include "Text.h"
#include "flows/Texts.h"

namespace ui::win32 {
namespace {

// The box being opened on this thread: its captions are set by the hook
// before it first shows.
struct Captions {
    HHOOK hook = nullptr;
    bool onlyNo = false;
};
// A hook procedure takes no context argument, so the captions reach it through this pointer.
thread_local Captions* opening = nullptr;

LRESULT CALLBACK SetCaptions(int code, WPARAM wParam, LPARAM lParam) {
    Captions* captions = opening;
    if (code == HCBT_ACTIVATE && captions) {
        const auto box = reinterpret_cast<HWND>(wParam);
        using namespace flows::texts;
        const auto caption = [](std::u16string_view text) { return Wide(text); };
        // Setting the text of an ID the box lacks merely fails, so all three are set whatever the
        // box's type.
        SetDlgItemTextW(box, IDOK, caption(captions->onlyNo ? kNoButton : kOkButton).c_str());
        SetDlgItemTextW(box, IDYES, caption(kYesButton).c_str());
        SetDlgItemTextW(box, IDNO, caption(kNoButton).c_str());
        opening = nullptr;
        UnhookWindowsHookEx(captions->hook);
        captions->hook = nullptr;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace

BoxButton ShowMessageBox(HWND owner, BoxKind kind, const std::u16string& title,
                         const std::u16string& text, BoxButtons buttons) {
    UINT type = kind == BoxKind::Error         ? MB_ICONERROR
                : kind == BoxKind::Information ? MB_ICONINFORMATION
                                               : MB_ICONQUESTION;
    const bool yes = buttons.Has(BoxButton::Yes), no = buttons.Has(BoxButton::No);
    const bool onlyNo = no && !yes && !buttons.Has(BoxButton::OK);
    // The system's boxes have no single No: that one is an OK box captioned No.
    type |= yes && no ? MB_YESNO : MB_OK;
    if (yes && no && buttons.Has(BoxButton::DefaultNo))
        type |= MB_DEFBUTTON2;

    Captions captions;
    captions.onlyNo = onlyNo;
    captions.hook = SetWindowsHookExW(WH_CBT, SetCaptions, nullptr, GetCurrentThreadId());
    opening = captions.hook ? &captions : nullptr;
    const int pressed = MessageBoxW(owner, Wide(text), Wide(title), type);
    // Still set only if no activation reached the hook, as when the box could not be opened;
    // otherwise the hook has already removed itself.
    if (captions.hook) {
        UnhookWindowsHookEx(captions.hook);
        opening = nullptr;
    }
    switch (pressed) {
    case IDOK:
        // A lone No was opened as MB_OK, so its button, and Escape too, come back as IDOK.
        return onlyNo ? BoxButton::No : BoxButton::OK;
    case IDYES:
        return BoxButton::Yes;
    case IDNO:
        return BoxButton::No;
    default:
        return BoxButton::None;
    }
}

} // namespace ui::win32

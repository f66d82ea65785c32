#pragma once
// The Win32 window's controls, created from the layout table (ui/Layout.h)
// over the common controls and placed for the monitor's dpi.

#include "ui/Layout.h"

#include <map>
#include <string>
#include <string_view>
#include <windows.h>

namespace ui::win32 {

class LayoutWindows {
public:
    LayoutWindows() = default;
    ~LayoutWindows();
    LayoutWindows(const LayoutWindows&) = delete;
    LayoutWindows& operator=(const LayoutWindows&) = delete;

    // Creates every control of the table inside the top-level `window`, in
    // the table's order, each with its control ID, caption and start state;
    // Place gives them their fonts and bounds.
    void Build(HWND window, HINSTANCE instance);

    // The edit boxes' accessible names, from their labels (ui::LabelOf),
    // for a screen reader that reads them as annotations; forgotten before
    // the controls go. Nothing where the system has no annotations.
    void ForgetEditBoxNames();

    // Scales the design (120 dpi) to `dpi`: the client area, every control's
    // bounds, the fonts, and the auto-sized labels fitted to their captions.
    void Place(HWND window, UINT dpi);

    // nullptr when there is no such control.
    HWND Window(std::string_view name) const;
    // The table's row of a control window; nullptr for any other window.
    const Control* RowOf(HWND window) const;

    // A control that cuts its text in the middle (Control::elideMiddle)
    // keeps the whole text here and shows what fits its width, anew at
    // each Place.
    void SetElidedText(HWND control, const std::u16string& text);
    // The whole text of such a control; nullptr for any other.
    const std::u16string* FullText(HWND control) const;

private:
    void NameEditBoxes();
    void ShowElided(HWND control, const std::u16string& text) const;
    void GrowGroupsToTheirContents(UINT dpi);
    HFONT FontFor(const Font& font, UINT dpi);
    void FreeFonts();

    std::map<std::string, HWND, std::less<>> windows_;
    std::map<HWND, const Control*> rows_;
    std::map<HWND, std::u16string> fullTexts_;
    std::map<std::pair<double, bool>, HFONT> fonts_; // for the dpi last placed
};

// The window's size for a client area of the given size, at `dpi`.
SIZE WindowSizeFor(HWND window, int clientWidth, int clientHeight, UINT dpi);

// The dpi of the monitor that shows the window (the system's when the
// system cannot tell per monitor).
UINT DpiOf(HWND window);

// Design pixels (at 120 dpi) at `dpi`.
int Scaled(int designPixels, UINT dpi);

} // namespace ui::win32

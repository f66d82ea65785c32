#pragma once
// Drives the real Windows program from another process, as a user would,
// through its controls' IDs: the program is started from a program folder,
// its window found by its class, and every control reached by the ID the
// layout table gives it. Message boxes and file dialogs are the system's
// own windows (class #32770), found by their title and answered through
// their buttons.

#include "ui/Layout.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <windows.h>

namespace driver {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// True once `condition` holds, false when `limit` passed first.
bool WaitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds limit = std::chrono::milliseconds(10000));

// A modal window of the program: a message box or a file dialog.
struct Box {
    HWND window = nullptr;
    std::u16string title;
    std::u16string text; // a message box's text
    explicit operator bool() const { return window != nullptr; }
    std::u16string ButtonText(int id) const; // empty when there is no such button
    void Press(int id) const;                // IDOK, IDYES, IDNO, IDCANCEL
};

class Program {
public:
    // Starts corvane-tool.exe in `folder` and waits for its window.
    explicit Program(const fs::path& folder);
    // Ends the program if it is still there.
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    HWND window() const { return window_; }
    std::chrono::milliseconds startTime() const { return startTime_; }
    bool Running() const;
    // True when the program ended within the limit.
    bool WaitForExit(std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) const;

    HWND Control(std::string_view name) const;
    std::u16string Text(std::string_view name) const;
    void SetText(std::string_view name, const std::u16string& text) const;
    bool Checked(std::string_view name) const;
    bool Enabled(std::string_view name) const; // the control's own setting
    bool Visible(std::string_view name) const;
    int ActivePage() const;
    // The name of the focused control; "" for none of the layout's.
    std::string Focus() const;

    // A click that returns when its handler has: for what opens no modal window.
    void Click(std::string_view name) const;
    // A click that returns at once: for what opens a box or a dialog, or runs the archiver.
    void ClickLater(std::string_view name) const;
    // A key pressed in the focused control, as the keyboard would send it.
    void PressKey(WPARAM key) const;
    // The window's close button.
    void CloseLater() const;
    // The page, switched to as the user switches (with the arrow keys on the tabs).
    void ShowPage(int index) const;

    // The program's modal window with this title, once it is there; an empty
    // box when none came within the limit.
    Box WaitForBox(std::u16string_view title,
                   std::chrono::milliseconds limit = std::chrono::milliseconds(20000)) const;
    // The program's modal window that is there now, whatever its title.
    Box OpenBox() const;

private:
    PROCESS_INFORMATION process_{};
    HWND window_ = nullptr;
    std::chrono::milliseconds startTime_{0};
};

// The three files of a program folder besides the program, copied with it
// into `folder` (license.txt only when `withLicence`).
void MakeProgramFolder(const fs::path& folder, bool withLicence = true);

// The folder of the test program, which is the build's program folder.
fs::path BuildProgramFolder();

} // namespace driver

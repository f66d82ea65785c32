/*
 * Starts corvane-tool.exe and works its window from the test's process, mostly through window
 * messages. A control's name is looked up in the ui table for its id, and the id among the child
 * windows for a handle, afresh on each call. Sent messages return once the program has handled
 * them. Posted ones return at once, which an action that may open a modal box needs, as a sender
 * would be held until the box is answered. WaitFor then polls for what follows.
 */
#include "WindowDriver.h"

#include <commctrl.h>
#include <stdexcept>
#include <thread>

namespace driver {
namespace {

// WM_GETTEXT is sent because GetWindowText does not fetch the text of a control in another
// process. The system copies the buffer across. Text is cut at 4095 characters, and the cast holds
// because wchar_t has 16 bits on Windows.
std::u16string TextOf(HWND window) {
    wchar_t buffer[4096] = {};
    const auto length = SendMessageW(window, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buffer));
    return std::u16string(reinterpret_cast<const char16_t*>(buffer),
                          static_cast<std::size_t>(length));
}

// Carries the wanted values into an enumeration and the match out. FindById reads only the id and
// FindModal only the process; found stays null without a match.
struct Search {
    DWORD processId;
    int id;
    HWND found;
};

BOOL CALLBACK FindById(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<Search*>(parameter);
    if (GetDlgCtrlID(window) == search->id) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// EnumWindows passes the top-level windows of other processes too, hence the check of the owner.
// #32770 is the system's class for dialog boxes.
BOOL CALLBACK FindModal(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<Search*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (owner == search->processId && wcscmp(className, L"#32770") == 0 &&
        IsWindowVisible(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace

// The condition is tried before the clock is read, so it runs at least once even with a limit of
// zero.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

std::u16string Box::ButtonText(int id) const {
    const HWND button = GetDlgItem(window, id);
    return button ? TextOf(button) : std::u16string();
}

// Posts what the button itself would tell its box. It returns before the box has closed, so the
// caller has to wait for the effect.
void Box::Press(int id) const {
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
}

Program::Program(const fs::path& folder) {
    const std::wstring program = (folder / "corvane-tool.exe").wstring();
    // CreateProcessW may write to the command line, so it needs a buffer of its own; the quotes
    // keep a path with spaces in one piece.
    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    const auto started = std::chrono::steady_clock::now();
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.wstring().c_str(), &startup, &process_))
        throw std::runtime_error("corvane-tool.exe did not start");
    struct Found {
        DWORD processId;
        HWND window;
    } found{process_.dwProcessId, nullptr};
    WaitFor(
        [&] {
            // A callback for Windows cannot be a lambda with captures, so found travels through
            // the LPARAM.
            EnumWindows(
                [](HWND window, LPARAM parameter) -> BOOL {
                    auto* found = reinterpret_cast<Found*>(parameter);
                    DWORD owner = 0;
                    GetWindowThreadProcessId(window, &owner);
                    wchar_t className[32] = {};
                    GetClassNameW(window, className, 32);
                    if (owner == found->processId && wcscmp(className, L"TBackupForm") == 0 &&
                        IsWindowVisible(window)) {
                        found->window = window;
                        return FALSE;
                    }
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(&found));
            return found.window != nullptr;
        },
        std::chrono::milliseconds(60000));
    startTime_ = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    window_ = found.window;
    if (!window_) {
        // No destructor runs for an object that was not made.
        TerminateProcess(process_.hProcess, 1);
        WaitForSingleObject(process_.hProcess, 10000);
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
        throw std::runtime_error("corvane-tool.exe showed no window");
    }
}

Program::~Program() {
    if (Running()) {
        TerminateProcess(process_.hProcess, 1);
        // TerminateProcess does not wait for the end; without this the program's files could still
        // be in use when the caller removes its folder.
        WaitForSingleObject(process_.hProcess, 10000);
    }
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
}

bool Program::Running() const {
    return WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT;
}

bool Program::WaitForExit(std::chrono::milliseconds limit) const {
    return WaitForSingleObject(process_.hProcess, static_cast<DWORD>(limit.count())) ==
           WAIT_OBJECT_0;
}

HWND Program::Control(std::string_view name) const {
    const ui::Control* control = ui::FindControl(name);
    if (!control)
        throw std::logic_error("no control " + std::string(name));
    Search search{0, control->id, nullptr};
    // Goes through nested children as well, so controls inside a tab page are found, which
    // GetDlgItem on the main window would miss.
    EnumChildWindows(window_, FindById, reinterpret_cast<LPARAM>(&search));
    if (!search.found)
        throw std::runtime_error("no window for " + std::string(name));
    return search.found;
}

std::u16string Program::Text(std::string_view name) const {
    return TextOf(Control(name));
}

void Program::SetText(std::string_view name, const std::u16string& text) const {
    SendMessageW(Control(name), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

bool Program::Checked(std::string_view name) const {
    return SendMessageW(Control(name), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

bool Program::Enabled(std::string_view name) const {
    return IsWindowEnabled(Control(name)) != FALSE;
}

bool Program::Visible(std::string_view name) const {
    return IsWindowVisible(Control(name)) != FALSE;
}

int Program::ActivePage() const {
    return static_cast<int>(SendMessageW(Control("PageControl"), TCM_GETCURSEL, 0, 0));
}

// Asks about the program's first thread, since GetFocus sees only the caller's. Empty when nothing
// has the focus or the focused window's id is not in the table.
std::string Program::Focus() const {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(process_.dwThreadId, &info) || !info.hwndFocus)
        return {};
    const int id = GetDlgCtrlID(info.hwndFocus);
    for (const ui::Control& control : ui::Controls())
        if (control.id == id)
            return std::string(control.name);
    return {};
}

void Program::Click(std::string_view name) const {
    SendMessageW(Control(name), BM_CLICK, 0, 0);
}

void Program::ClickLater(std::string_view name) const {
    PostMessageW(Control(name), BM_CLICK, 0, 0);
}

// Goes to the focused window, as a real key would, and through the message queue, so the program's
// loop can treat it as a dialog key. The last value marks a release: repeat count 1, key was down,
// now going up.
void Program::PressKey(WPARAM key) const {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(process_.dwThreadId, &info);
    const HWND target = info.hwndFocus ? info.hwndFocus : window_;
    PostMessageW(target, WM_KEYDOWN, key, 1);
    PostMessageW(target, WM_KEYUP, key, 0xC0000001);
}

void Program::CloseLater() const {
    PostMessageW(window_, WM_CLOSE, 0, 0);
}

// Steps one tab per key press and waits for each: from page 0 to 2 takes two presses of Right. An
// index past the last tab ends in the exception once the selection stops moving.
void Program::ShowPage(int index) const {
    const HWND tabs = Control("PageControl");
    while (ActivePage() != index) {
        const int before = ActivePage();
        PostMessageW(tabs, WM_KEYDOWN, before < index ? VK_RIGHT : VK_LEFT, 1);
        if (!WaitFor([&] { return ActivePage() != before; }, 5000ms))
            throw std::runtime_error("the page did not change");
    }
    // The page change has been handled once a sent message comes through.
    SendMessageW(window_, WM_NULL, 0, 0);
}

Box Program::OpenBox() const {
    Search search{process_.dwProcessId, 0, nullptr};
    EnumWindows(FindModal, reinterpret_cast<LPARAM>(&search));
    Box box;
    if (!search.found)
        return box;
    box.window = search.found;
    box.title = TextOf(search.found);
    // 0xFFFF is the id of the text in a system message box; a dialog without such a control leaves
    // the text empty.
    if (const HWND text = GetDlgItem(search.found, 0xFFFF))
        box.text = TextOf(text);
    return box;
}

Box Program::WaitForBox(std::u16string_view title, std::chrono::milliseconds limit) const {
    Box box;
    WaitFor(
        [&] {
            box = OpenBox();
            return box && box.title == title;
        },
        limit);
    // Checked again because after a timeout box may hold one with another title.
    return box && box.title == title ? box : Box{};
}

fs::path BuildProgramFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return fs::path(path).parent_path();
}

// Replaces files already there. A program file absent from the build folder makes copy_file throw.
void MakeProgramFolder(const fs::path& folder, bool withLicence) {
    const fs::path build = BuildProgramFolder();
    fs::create_directories(folder);
    for (const char* file : {"corvane-tool.exe", "7z.exe", "7z.dll"})
        fs::copy_file(build / file, folder / file, fs::copy_options::overwrite_existing);
    if (withLicence)
        fs::copy_file(build / "license.txt", folder / "license.txt",
                      fs::copy_options::overwrite_existing);
}

} // namespace driver

// Another process that holds something for a test: a file open the way a
// running Firefox keeps its parent.lock, or a top-level window with a title.
// It says "ready" (with the window's handle) on standard output once it
// holds it, and lets go when its standard input ends.
//   corvane-holder lock PATH | shared-lock PATH | window TITLE | hidden-window TITLE

#include <cstdint>
#include <cstdio>
#include <string>
#include <windows.h>
// After windows.h, on which it builds.
#include <shellapi.h>

namespace {

HWND MakeWindow(const wchar_t* title, bool visible) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"CorvaneHolderWindow";
    RegisterClassW(&windowClass);
    const HWND window =
        CreateWindowExW(WS_EX_NOACTIVATE, windowClass.lpszClassName, title, WS_OVERLAPPEDWINDOW, 10,
                        10, 200, 100, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (window && visible)
        ShowWindow(window, SW_SHOWNA);
    return window;
}

} // namespace

int main() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments || count != 3)
        return 2;
    const std::wstring mode = arguments[1];
    const wchar_t* const target = arguments[2];

    HANDLE file = INVALID_HANDLE_VALUE;
    HWND window = nullptr;
    if (mode == L"lock" || mode == L"shared-lock") {
        const DWORD share =
            mode == L"lock" ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
        file = CreateFileW(target, GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return 3;
    } else if (mode == L"window" || mode == L"hidden-window") {
        window = MakeWindow(target, mode == L"window");
        if (!window)
            return 3;
    } else {
        return 2;
    }

    std::printf("ready %llu\n",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(window)));
    std::fflush(stdout);
    // Like a real program, the holder answers window messages while it
    // waits; another thread watches for the end of standard input.
    const HANDLE inputEnded = CreateThread(
        nullptr, 0,
        [](void*) -> DWORD {
            char block[64];
            DWORD read = 0;
            while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), block, sizeof block, &read, nullptr) &&
                   read > 0) {
            }
            return 0;
        },
        nullptr, 0, nullptr);
    while (MsgWaitForMultipleObjects(1, &inputEnded, FALSE, INFINITE, QS_ALLINPUT) ==
           WAIT_OBJECT_0 + 1) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
    }

    if (window)
        DestroyWindow(window);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    LocalFree(arguments);
    return 0;
}

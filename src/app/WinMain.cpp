// Corvane Tool on Windows: saves and restores Firefox profiles with 7-Zip.

#include "BackupForms.h"
#include "ErrorBoundary.h"
#include "cli/ConsoleMain.h"
#include "cli/ConsoleStreams.h"

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>
#include <string>
#include <vector>
#include <windows.h>

namespace {

// The manifest asks for per-monitor dpi awareness; a system that reads no
// such manifest entry is asked here.
void BecomeDpiAware() {
    using SetContextFunction = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
    const auto setContext = reinterpret_cast<SetContextFunction>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")));
    if (setContext)
        setContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
}

// The arguments after the program's name, split as every Windows program
// splits its command line.
std::vector<std::u16string> Arguments() {
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::u16string> arguments;
    for (int i = 1; words && i < count; ++i)
        arguments.emplace_back(words[i], words[i] + wcslen(words[i]));
    LocalFree(words);
    return arguments;
}

} // namespace

// With arguments it is the command line, in the parent's console, and its
// exit code tells how the run ended; without, the window, which sets none.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    if (const std::vector<std::u16string> arguments = Arguments(); !arguments.empty()) {
        cli::UseParentConsole();
        return cli::RunCommandLine(arguments);
    }
    BecomeDpiAware();
    INITCOMMONCONTROLSEX controls{sizeof controls,
                                  ICC_STANDARD_CLASSES | ICC_TAB_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    // The window's thread is COM's, for the accessibility annotations of its controls.
    const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));

    TBackupForm form;
    if (!form.Create(instance)) {
        if (com)
            CoUninitialize();
        return 0;
    }
    ShowWindow(form.Handle(), SW_SHOWNORMAL);
    UpdateWindow(form.Handle());
    // A restore that a killed run left half done is ended before anything else.
    form.FinishInterruptedRestore();

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!form.PreTranslateMessage(message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    if (com)
        CoUninitialize();
    return 0;
}

// corvane-tool.com: the console-subsystem front of corvane-tool.exe. A
// command prompt returns at once from a window program, reads the keyboard
// meanwhile and loses its exit code; it waits for a console program, and it
// runs the .com before the .exe of the same name. So this starts the .exe
// beside it with the same arguments, in the same console and streams, and
// hands back its exit code.

#include "flows/Texts.h"

#include <string>
#include <windows.h>

namespace {

// This program's own path, however long.
std::wstring OwnPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// The raw command line past the program's name, separating blank included,
// so that every argument reaches the program exactly as typed. The name ends
// where the C runtime ends it: at the closing quote, or else at a blank.
const wchar_t* PastProgramName(const wchar_t* line) {
    if (*line == L'"') {
        ++line;
        while (*line && *line != L'"')
            ++line;
        return *line ? line + 1 : line;
    }
    while (*line && *line != L' ' && *line != L'\t')
        ++line;
    return line;
}

// Ctrl+C and Ctrl+Break reach every process of the console: the program
// stops its run and ends; this one waits for that end instead of going first.
// A handler rather than the ignore flag, which the program would inherit.
BOOL WINAPI KeepWaiting(DWORD event) {
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

void WriteError(const std::u16string_view text) {
    const std::string line = std::string(text.begin(), text.end()) + "\r\n"; // ASCII
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.data(), static_cast<DWORD>(line.size()),
              &written, nullptr);
}

} // namespace

int wmain() {
    const std::wstring self = OwnPath();
    const std::wstring program = self.substr(0, self.find_last_of(L'\\') + 1) + L"corvane-tool.exe";
    std::wstring line = L"\"" + program + L"\"" + PastProgramName(GetCommandLineW());

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    SetConsoleCtrlHandler(KeepWaiting, TRUE);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process)) {
        WriteError(flows::texts::kReinstall);
        return 1;
    }
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hProcess);
    return static_cast<int>(exitCode);
}

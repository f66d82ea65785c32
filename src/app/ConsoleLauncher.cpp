// corvane-tool.com: the console-subsystem front of corvane-tool.exe. A
// command prompt returns at once from a window program, reads the keyboard
// meanwhile and loses its exit code; it waits for a console program, and it
// runs the .com before the .exe of the same name. So this starts the .exe
// beside it with the same arguments, in the same console and streams, and
// hands back its exit code.
//
// Plain Win32 calls on fixed buffers and no C++ library: a program that
// starts another stays the size of that job.

#include "flows/Texts.h"

#include <windows.h>

namespace {

// The longest path and the longest command line that Windows takes.
constexpr DWORD kLongest = 32768;
constexpr DWORD kLongestLine = 2 * kLongest + 2; // the quoted path and the arguments

// The raw command line past the program's name, separating blank included,
// so that every argument reaches the program exactly as typed. The name ends
// where the C runtime ends it: at the closing quote, or else at a blank.
const wchar_t* PastProgramName(const wchar_t* text) {
    if (*text == L'"') {
        ++text;
        while (*text && *text != L'"')
            ++text;
        return *text ? text + 1 : text;
    }
    while (*text && *text != L' ' && *text != L'\t')
        ++text;
    return text;
}

// corvane-tool.exe in this program's folder; false when its path is too long.
bool FindProgram(wchar_t (&program)[kLongest]) {
    const DWORD length = GetModuleFileNameW(nullptr, program, kLongest);
    if (length == 0 || length >= kLongest)
        return false;
    DWORD folder = length;
    while (folder > 0 && program[folder - 1] != L'\\')
        --folder;
    const wchar_t name[] = L"corvane-tool.exe";
    if (folder + sizeof name / sizeof *name > kLongest)
        return false;
    lstrcpyW(program + folder, name);
    return true;
}

// The program's quoted path and then the arguments as typed; false when
// that is longer than the buffer.
bool BuildLine(const wchar_t* program, wchar_t (&line)[kLongestLine]) {
    const wchar_t* arguments = PastProgramName(GetCommandLineW());
    const int pathLength = lstrlenW(program), argumentsLength = lstrlenW(arguments);
    if (pathLength + argumentsLength + 3 > static_cast<int>(kLongestLine))
        return false;
    wchar_t* end = line;
    *end++ = L'"';
    end = lstrcpyW(end, program) + pathLength;
    *end++ = L'"';
    lstrcpyW(end, arguments);
    return true;
}

// Ctrl+C and Ctrl+Break reach every process of the console: the program
// stops its run and ends; this one waits for that end instead of going first.
// A handler rather than the ignore flag, which the program would inherit.
BOOL WINAPI KeepWaiting(DWORD event) {
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

void WriteError(const char16_t* text) {
    char ascii[256];
    DWORD length = 0;
    while (text[length] && length + 2 < sizeof ascii) {
        ascii[length] = static_cast<char>(text[length]);
        ++length;
    }
    ascii[length++] = '\r';
    ascii[length++] = '\n';
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), ascii, length, &written, nullptr);
}

} // namespace

int wmain() {
    // On the stack: the linker would give zeroed globals room in the file.
    wchar_t program[kLongest];
    wchar_t line[kLongestLine];
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    SetConsoleCtrlHandler(KeepWaiting, TRUE);
    PROCESS_INFORMATION process{};
    if (!FindProgram(program) || !BuildLine(program, line) ||
        !CreateProcessW(program, line, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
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

#include "cli/ConsoleStreams.h"
#include "flows/Texts.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <io.h>
#include <windows.h>

namespace cli {

namespace {

bool IsStandard(std::FILE* stream) {
    return stream == stdout || stream == stderr;
}

// The handle behind standard output or standard error; null or invalid when
// the program was started without it.
HANDLE HandleOf(std::FILE* stream) {
    return ::GetStdHandle(stream == stdout ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool Usable(HANDLE handle) {
    return handle && handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

} // namespace

void UseParentConsole() {
    const DWORD kinds[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    HANDLE given[3];
    for (int i = 0; i < 3; ++i)
        given[i] = ::GetStdHandle(kinds[i]);
    if (!::AttachConsole(ATTACH_PARENT_PROCESS))
        return; // no console: the handles given, or none
    // A stream the parent redirected stays so; the others are the console.
    for (int i = 0; i < 3; ++i) {
        HANDLE handle = given[i];
        if (!Usable(handle))
            handle = ::CreateFileW(i == 0 ? L"CONIN$" : L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                   nullptr);
        if (handle != INVALID_HANDLE_VALUE)
            ::SetStdHandle(kinds[i], handle);
    }
}

void FailWritesToClosedPipes() {}

// A pipe whose reader has gone fails a write with ERROR_NO_DATA or
// ERROR_BROKEN_PIPE, a full disk with ERROR_DISK_FULL: each is a write that
// failed.
bool WriteText(std::FILE* stream, const std::u16string& text) {
    if (!IsStandard(stream)) {
        const std::string bytes = platform::EncodeUtf8(text);
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
        return std::fflush(stream) == 0 && written;
    }
    const HANDLE handle = HandleOf(stream);
    if (!Usable(handle))
        return true; // started without the stream: nobody reads it
    if (IsConsole(handle)) {
        const auto* units = reinterpret_cast<const wchar_t*>(text.data());
        for (std::size_t done = 0; done < text.size();) {
            DWORD written = 0;
            const auto part = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 8192));
            if (!::WriteConsoleW(handle, units + done, part, &written, nullptr) || written == 0)
                return false;
            done += written;
        }
        return true;
    }
    const std::string bytes = platform::EncodeUtf8(text);
    for (std::size_t done = 0; done < bytes.size();) {
        DWORD written = 0;
        const auto part = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
        if (!::WriteFile(handle, bytes.data() + done, part, &written, nullptr) || written == 0)
            return false;
        done += written;
    }
    return true;
}

bool IsTerminal(std::FILE* stream) {
    return IsStandard(stream) ? IsConsole(HandleOf(stream)) : _isatty(_fileno(stream)) != 0;
}

namespace {

// The console's input mode to give back, read by the control handler.
HANDLE consoleInput = nullptr;
DWORD shownMode = 0;

// On a thread of its own: Ctrl+C or Ctrl+Break at the prompt shows typing
// again, then lets the next handler (in the end the system's) end the program.
BOOL WINAPI ShowTypingAgain(DWORD) {
    ::SetConsoleMode(consoleInput, shownMode);
    return FALSE;
}

// What a console gives: UTF-16, where a NUL or half a surrogate pair is no text.
InputLine LineOfUnits(const std::u16string& units) {
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (units[i] == u'\0')
            return {{}, flows::texts::kInputHoldsNul};
        const bool high = units[i] >= 0xD800 && units[i] <= 0xDBFF;
        const bool low = units[i] >= 0xDC00 && units[i] <= 0xDFFF;
        if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
            ++i;
        else if (high || low)
            return {{}, flows::texts::kInputNotUtf8};
    }
    return {units, {}};
}

} // namespace

InputLine ReadUnshownLine() {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    if (!Usable(input))
        return {};
    DWORD shown = 0;
    if (::GetConsoleMode(input, &shown)) {
        std::u16string line;
        consoleInput = input;
        shownMode = shown;
        ::SetConsoleCtrlHandler(ShowTypingAgain, TRUE);
        ::SetConsoleMode(input,
                         (shown | ENABLE_LINE_INPUT) & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
        WriteText(stderr, flows::texts::kPasswordPrompt);
        wchar_t unit = 0;
        DWORD read = 0;
        while (::ReadConsoleW(input, &unit, 1, &read, nullptr) && read == 1 && unit != L'\n')
            line += static_cast<char16_t>(unit);
        ::SetConsoleMode(input, shown);
        ::SetConsoleCtrlHandler(ShowTypingAgain, FALSE);
        WriteText(stderr, u"\n");
        if (!line.empty() && line.back() == u'\r')
            line.pop_back();
        return LineOfUnits(line);
    }
    // One byte at a time: what follows the line stays for whoever reads next.
    std::string bytes;
    char byte = 0;
    DWORD read = 0;
    while (::ReadFile(input, &byte, 1, &read, nullptr) && read == 1 && byte != '\n')
        bytes += byte;
    if (!bytes.empty() && bytes.back() == '\r')
        bytes.pop_back();
    return LineOf(bytes);
}

} // namespace cli

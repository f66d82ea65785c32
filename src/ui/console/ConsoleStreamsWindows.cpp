/*
 * Connects the window program to its parent's console and moves text through the Win32 handles
 * behind the standard streams. UseParentConsole puts handles in place with SetStdHandle, and the
 * later writes and reads fetch them again with GetStdHandle, so it has to run first to have an
 * effect. WriteText then picks UTF-16 for a console and UTF-8 bytes for a file or pipe; streams
 * other than stdout and stderr go through the C library.
 */
#include "platform/Utf8.h"
#include "ui/console/ConsoleStreams.h"

#include <algorithm>
#include <io.h>
#include <windows.h>

namespace ui::console {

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

// GetConsoleMode succeeds on console handles only, so a redirected file or pipe gives false here.
bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

} // namespace

void UseParentConsole() {
    const DWORD kinds[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    HANDLE given[3];
    // Read before attaching, because AttachConsole may itself change the process's standard
    // handles.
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
        // If the console device could not be opened, the slot keeps whatever handle it has.
        if (handle != INVALID_HANDLE_VALUE)
            ::SetStdHandle(kinds[i], handle);
    }
}

void WriteText(std::FILE* stream, const std::u16string& text) {
    if (!IsStandard(stream)) {
        const std::string bytes = platform::EncodeUtf8(text);
        std::fwrite(bytes.data(), 1, bytes.size(), stream);
        std::fflush(stream);
        return;
    }
    const HANDLE handle = HandleOf(stream);
    if (!Usable(handle))
        return; // started without the stream: nobody reads it
    if (IsConsole(handle)) {
        const auto* units = reinterpret_cast<const wchar_t*>(text.data());
        for (std::size_t done = 0; done < text.size();) {
            DWORD written = 0;
            // Long text goes in parts: 20000 units are sent as 8192, 8192 and 3616. The loop
            // advances by what was really written, so a short write continues at the right unit.
            const auto part = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 8192));
            if (!::WriteConsoleW(handle, units + done, part, &written, nullptr) || written == 0)
                return;
            done += written;
        }
        return;
    }
    const std::string bytes = platform::EncodeUtf8(text);
    for (std::size_t done = 0; done < bytes.size();) {
        DWORD written = 0;
        const auto part = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
        if (!::WriteFile(handle, bytes.data() + done, part, &written, nullptr) || written == 0)
            return;
        done += written;
    }
}

bool IsTerminal(std::FILE* stream) {
    return IsStandard(stream) ? IsConsole(HandleOf(stream)) : _isatty(_fileno(stream)) != 0;
}

std::u16string ReadUnshownLine() {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    if (!Usable(input))
        return {};
    std::u16string line;
    DWORD shown = 0;
    // This call both tells a console from a file or pipe and saves the mode to restore after the
    // read.
    if (::GetConsoleMode(input, &shown)) {
        ::SetConsoleMode(input,
                         (shown | ENABLE_LINE_INPUT) & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
        wchar_t unit = 0;
        DWORD read = 0;
        while (::ReadConsoleW(input, &unit, 1, &read, nullptr) && read == 1 && unit != L'\n')
            line += static_cast<char16_t>(unit);
        ::SetConsoleMode(input, shown);
        WriteText(stderr, u"\n");
    } else {
        // One byte at a time: what follows the line stays for whoever reads next.
        std::string bytes;
        char byte = 0;
        DWORD read = 0;
        while (::ReadFile(input, &byte, 1, &read, nullptr) && read == 1 && byte != '\n')
            bytes += byte;
        line = platform::DecodeUtf8(bytes);
    }
    // Both loops stop at the line feed without storing it, so a CR LF line end leaves its CR here.
    if (!line.empty() && line.back() == u'\r')
        line.pop_back();
    return line;
}

} // namespace ui::console

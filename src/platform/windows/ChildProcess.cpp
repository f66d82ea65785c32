#include "ChildProcess.h"

#include <windows.h>

namespace platform {

std::optional<std::u16string>
SplitLikeArchiverCommandLine(const std::u16string& program,
                             const std::vector<std::u16string>& arguments) {
    if (program.find(u'"') != std::u16string::npos)
        return std::nullopt;
    std::u16string line = u"\"" + program + u"\"";
    for (const std::u16string& argument : arguments) {
        if (argument.find(u'"') != std::u16string::npos)
            return std::nullopt;
        const bool quote =
            argument.empty() || argument.find_first_of(u" \t") != std::u16string::npos;
        line += u' ';
        if (quote)
            line += u'"';
        line += argument;
        if (quote)
            line += u'"';
    }
    return line;
}

namespace {

class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    HANDLE get() const { return handle_; }
    HANDLE* out() { return &handle_; }
    void Close() {
        if (handle_ && handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
        handle_ = nullptr;
    }

private:
    HANDLE handle_ = nullptr;
};

// An inheritable pipe of which only the child's end is inherited.
bool MakePipe(Handle& read, Handle& write, bool childReads) {
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof attributes;
    attributes.bInheritHandle = TRUE;
    if (!CreatePipe(read.out(), write.out(), &attributes, 0))
        return false;
    HANDLE ours = childReads ? write.get() : read.get();
    return SetHandleInformation(ours, HANDLE_FLAG_INHERIT, 0) != 0;
}

} // namespace

ChildRun RunHidden(const std::u16string& commandLine, const std::string& input) {
    ChildRun run;
    Handle outputRead, outputWrite, inputRead, inputWrite;
    if (!MakePipe(outputRead, outputWrite, false) || !MakePipe(inputRead, inputWrite, true))
        return run;

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.hStdInput = inputRead.get();
    startup.hStdOutput = outputWrite.get();
    startup.hStdError = outputWrite.get();

    // CreateProcessW may write into the command line, so it gets a copy.
    std::wstring buffer(commandLine.begin(), commandLine.end());
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS,
                        nullptr, nullptr, &startup, &process))
        return run;
    run.started = true;
    const Handle processHandle(process.hProcess), threadHandle(process.hThread);

    // Only the child holds its ends now, so the output pipe ends when the
    // child does and the child's reads end when our input has been read.
    outputWrite.Close();
    inputRead.Close();
    DWORD written = 0;
    for (std::size_t done = 0; done < input.size(); done += written)
        if (!WriteFile(inputWrite.get(), input.data() + done,
                       static_cast<DWORD>(input.size() - done), &written, nullptr))
            break; // the child has gone or closed its input: the exit code tells
    inputWrite.Close();

    char block[4096];
    DWORD count = 0;
    while (ReadFile(outputRead.get(), block, sizeof block, &count, nullptr) && count > 0)
        run.output.append(block, count);

    WaitForSingleObject(processHandle.get(), INFINITE);
    DWORD exitCode = 0;
    GetExitCodeProcess(processHandle.get(), &exitCode);
    run.exitCode = exitCode;
    return run;
}

} // namespace platform

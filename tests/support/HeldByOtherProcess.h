#pragma once
// Something held by another Wine process (corvane-holder.exe, built from
// tests/platform/windows/Holder.cpp beside the test program) for as long as
// this object lives: a file open without sharing, as a running Firefox keeps
// its parent.lock, or a titled top-level window.

#include "platform/Locations.h"
#include "platform/Paths.h"
#include "platform/TopLevelWindows.h"

#include <stdexcept>
#include <string>
#include <windows.h>

class HeldByOtherProcess {
public:
    // mode: "lock", "shared-lock", "window" or "hidden-window".
    HeldByOtherProcess(const std::u16string& mode, const std::u16string& target) {
        SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE outputWrite = nullptr, inputRead = nullptr;
        if (!CreatePipe(&output_, &outputWrite, &attributes, 0) ||
            !CreatePipe(&inputRead, &input_, &attributes, 0))
            throw std::runtime_error("CreatePipe failed");
        SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);

        const std::u16string program =
            platform::FolderPartOf(platform::ExecutablePath()) + u"corvane-holder.exe";
        std::wstring line = Wide(u"\"" + program + u"\" " + mode + u" \"" + target + u"\"");
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = inputRead;
        startup.hStdOutput = outputWrite;
        startup.hStdError = outputWrite;
        PROCESS_INFORMATION info{};
        const bool started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0,
                                            nullptr, nullptr, &startup, &info);
        CloseHandle(outputWrite);
        CloseHandle(inputRead);
        if (!started)
            throw std::runtime_error("corvane-holder.exe did not start");
        process_ = info.hProcess;
        CloseHandle(info.hThread);

        // "ready HANDLE\n", or the end of the pipe when the holder failed.
        std::string said;
        char c = 0;
        DWORD count = 0;
        while (ReadFile(output_, &c, 1, &count, nullptr) && count == 1 && c != '\n')
            said += c;
        if (said.rfind("ready ", 0) != 0)
            throw std::runtime_error("corvane-holder.exe failed to hold its target");
        window_ = static_cast<platform::WindowHandle>(std::stoull(said.substr(6)));
    }

    ~HeldByOtherProcess() {
        CloseHandle(input_); // the holder lets go and ends
        // The test's own windows may get messages from the holder as its
        // window goes: answer them while waiting, or both would wait forever.
        // A holder still there at the end must not outlive the test.
        const ULONGLONG deadline = GetTickCount64() + 30000;
        while (GetTickCount64() < deadline &&
               MsgWaitForMultipleObjects(1, &process_, FALSE, 1000, QS_ALLINPUT) != WAIT_OBJECT_0) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&message);
        }
        if (WaitForSingleObject(process_, 0) != WAIT_OBJECT_0)
            TerminateProcess(process_, 1);
        CloseHandle(process_);
        CloseHandle(output_);
    }

    HeldByOtherProcess(const HeldByOtherProcess&) = delete;
    HeldByOtherProcess& operator=(const HeldByOtherProcess&) = delete;

    platform::WindowHandle window() const { return window_; }

    static std::wstring Wide(const std::u16string& text) { return {text.begin(), text.end()}; }

private:
    HANDLE process_ = nullptr;
    HANDLE input_ = nullptr;
    HANDLE output_ = nullptr;
    platform::WindowHandle window_ = platform::kNoWindow;
};

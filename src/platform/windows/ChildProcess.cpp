#include "ChildProcess.h"

#include "platform/ChildrenHold.h"

#include <mutex>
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

// A job that ends every process in it once its last handle is closed: when
// the program ends, however it ends, the system closes that handle.
HANDLE MakeKillingJob() {
    const HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job)
        return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

// The run's locks, inheritable while a child starts (ChildrenHold.h).
class LocksInherited {
public:
    LocksInherited() : handles_(SharedWithChildren()) {
        for (const std::intptr_t handle : handles_)
            SetHandleInformation(reinterpret_cast<HANDLE>(handle), HANDLE_FLAG_INHERIT,
                                 HANDLE_FLAG_INHERIT);
    }
    ~LocksInherited() {
        for (const std::intptr_t handle : handles_)
            SetHandleInformation(reinterpret_cast<HANDLE>(handle), HANDLE_FLAG_INHERIT, 0);
    }
    LocksInherited(const LocksInherited&) = delete;
    LocksInherited& operator=(const LocksInherited&) = delete;

private:
    std::vector<std::intptr_t> handles_;
};

} // namespace

struct HiddenChild::Shared {
    Handle output;    // our end of the output pipe, read by the reader thread
    Handle dataReady; // auto-reset: output or its end has arrived
    std::mutex mutex; // guards the two below
    std::string pending;
    bool ended = false; // the pipe has closed

    static DWORD WINAPI Read(void* parameter) {
        auto* shared = static_cast<Shared*>(parameter);
        char block[4096];
        DWORD count = 0;
        for (;;) {
            const bool read =
                ReadFile(shared->output.get(), block, sizeof block, &count, nullptr) && count > 0;
            {
                const std::lock_guard lock(shared->mutex);
                if (read)
                    shared->pending.append(block, count);
                else
                    shared->ended = true;
            }
            SetEvent(shared->dataReady.get());
            if (!read)
                return 0;
        }
    }
};

HiddenChild::HiddenChild() : shared_(new Shared) {}

HiddenChild::~HiddenChild() {
    if (process_) {
        Terminate();
        WaitForSingleObject(process_, INFINITE);
        CloseHandle(process_);
    }
    if (job_)
        CloseHandle(job_); // ends whatever the child started and left
    if (reader_) {
        // Something the child started may still hold the pipe.
        if (WaitForSingleObject(reader_, 1000) == WAIT_TIMEOUT) {
            CancelSynchronousIo(reader_);
            WaitForSingleObject(reader_, INFINITE);
        }
        CloseHandle(reader_);
    }
    delete shared_;
}

bool HiddenChild::Start(const std::u16string& commandLine, const std::string& input) {
    if (process_)
        return false;
    Handle outputWrite, inputRead, inputWrite;
    if (!MakePipe(shared_->output, outputWrite, false) || !MakePipe(inputRead, inputWrite, true))
        return false;
    *shared_->dataReady.out() = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!shared_->dataReady.get())
        return false;

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.hStdInput = inputRead.get();
    startup.hStdOutput = outputWrite.get();
    startup.hStdError = outputWrite.get();

    // Not inherited: the child must not keep its own job open.
    job_ = MakeKillingJob();
    if (!job_)
        return false;
    // CreateProcessW may write into the command line, so it gets a copy.
    std::wstring buffer(commandLine.begin(), commandLine.end());
    PROCESS_INFORMATION process{};
    {
        const LocksInherited locks;
        // Suspended until it is in the job, so that nothing it starts escapes.
        if (!CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, TRUE,
                            NORMAL_PRIORITY_CLASS | CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr,
                            nullptr, &startup, &process))
            return false;
    }
    if (!AssignProcessToJobObject(job_, process.hProcess)) {
        // A child that would outlive the program does not run at all.
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return false;
    }
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    process_ = process.hProcess;
    processId_ = process.dwProcessId;

    // Only the child holds its ends now, so the output pipe ends when the
    // child does and the child's reads end when our input has been read.
    outputWrite.Close();
    inputRead.Close();
    reader_ = CreateThread(nullptr, 0, &Shared::Read, shared_, 0, nullptr);
    if (!reader_) {
        Terminate();
        return true; // started, and ends at once: Wait reports it
    }
    // A password line fits the pipe's buffer, so this never waits on a
    // child that reads nothing.
    DWORD written = 0;
    for (std::size_t done = 0; done < input.size(); done += written)
        if (!WriteFile(inputWrite.get(), input.data() + done,
                       static_cast<DWORD>(input.size() - done), &written, nullptr))
            break; // the child has gone or closed its input: the exit code tells
    return true;
}

unsigned long HiddenChild::Wait(const std::function<void(std::string_view)>& onOutput,
                                const std::function<void()>& onMessages) {
    if (!process_)
        return 0;
    bool processEnded = false;
    bool outputEnded = reader_ == nullptr;
    while (!processEnded || !outputEnded) {
        HANDLE handles[2];
        DWORD count = 0;
        if (!outputEnded)
            handles[count++] = shared_->dataReady.get();
        if (!processEnded)
            handles[count++] = process_;
        const DWORD woken = onMessages
                                ? MsgWaitForMultipleObjectsEx(count, handles, INFINITE, QS_ALLINPUT,
                                                              MWMO_INPUTAVAILABLE)
                                : WaitForMultipleObjects(count, handles, FALSE, INFINITE);
        if (woken == WAIT_OBJECT_0 + count) {
            onMessages();
            continue;
        }
        if (woken >= WAIT_OBJECT_0 + count)
            break; // a handle went bad: nothing more can be waited for
        const HANDLE signalled = handles[woken - WAIT_OBJECT_0];
        if (signalled == process_) {
            processEnded = true;
            continue;
        }
        std::string output;
        {
            const std::lock_guard lock(shared_->mutex);
            output.swap(shared_->pending);
            outputEnded = shared_->ended;
        }
        if (!output.empty())
            onOutput(output);
    }
    if (reader_) {
        WaitForSingleObject(reader_, INFINITE);
        CloseHandle(reader_);
        reader_ = nullptr;
    }
    DWORD exitCode = 0;
    GetExitCodeProcess(process_, &exitCode);
    CloseHandle(process_);
    process_ = nullptr;
    return exitCode;
}

void HiddenChild::Terminate() {
    if (process_)
        TerminateProcess(process_, 1);
}

} // namespace platform

#include "platform/PlainRun.h"

#include "platform/Paths.h"
#include "platform/linux/ChildSetup.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace platform {

namespace {

class Pipe {
public:
    Pipe() {
        if (::pipe2(ends_, O_CLOEXEC) != 0)
            ends_[0] = ends_[1] = -1;
    }
    ~Pipe() {
        Close(0);
        Close(1);
    }
    bool ok() const { return ends_[0] >= 0; }
    int read() const { return ends_[0]; }
    int write() const { return ends_[1]; }
    void Close(int end) {
        if (ends_[end] >= 0)
            ::close(ends_[end]);
        ends_[end] = -1;
    }

private:
    int ends_[2] = {-1, -1};
};

// Ends and reaps a child that is still there when the run is left by an
// error; a run that ends normally has reaped it already.
class Reaper {
public:
    explicit Reaper(pid_t pid) : pid_(pid) {}
    ~Reaper() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    int Wait() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_;
};

// The program's file: a name with a slash as it is, else the first
// executable file of that name in a folder of PATH, as a shell finds it.
std::string ProgramFile(const std::string& program) {
    if (program.find('/') != std::string::npos)
        return program;
    const char* path = std::getenv("PATH");
    const std::string folders = path ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= folders.size();) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string folder = folders.substr(start, end - start);
        const std::string file = (folder.empty() ? "." : folder) + "/" + program;
        struct stat status {};
        if (::stat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
            ::access(file.c_str(), X_OK) == 0)
            return file;
        start = end + 1;
    }
    return program; // found nowhere: the start fails
}

// In the child: `from` as descriptor `to`, kept across exec.
void MoveDescriptor(int from, int to) {
    if (from == to)
        ::fcntl(to, F_SETFD, 0);
    else
        ::dup2(from, to);
}

} // namespace

ChildOutcome RunChildPlainly(const ChildProcess& child, const OutputSink& onOutput,
                             const std::function<void(long processId)>& started) {
    // A child that ends before taking its input must not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    ChildOutcome outcome;
    // The child tells through `report` why exec failed; exec closes it.
    Pipe input, output, report;
    if (!input.ok() || !output.ok() || !report.ok())
        return outcome;

    const std::string file = ProgramFile(ToPath(child.program).native());
    std::vector<std::string> texts{ToPath(child.program).native()};
    for (const std::u16string& argument : child.arguments)
        texts.push_back(ToPath(argument).native());
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    const ChildSetup setup;
    const pid_t pid = ::fork();
    if (pid < 0)
        return outcome;
    if (pid == 0) {
        setup.ApplyInChild();
        MoveDescriptor(input.read(), 0);
        MoveDescriptor(output.write(), 1);
        MoveDescriptor(output.write(), 2);
        ::execve(file.c_str(), argv.data(), environ);
        const int error = errno;
        static_cast<void>(::write(report.write(), &error, sizeof error));
        ::_exit(127);
    }
    Reaper reaper(pid);
    report.Close(1);
    int execError = 0;
    ssize_t told;
    while ((told = ::read(report.read(), &execError, sizeof execError)) < 0 && errno == EINTR) {
    }
    if (told > 0) {
        reaper.Wait();
        return outcome;
    }
    outcome.started = true;
    input.Close(0);
    output.Close(1);

    for (std::size_t written = 0; written < child.input.size();) {
        const ssize_t count =
            ::write(input.write(), child.input.data() + written, child.input.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break; // the child does not read: it ends on its own
        written += static_cast<std::size_t>(count);
    }
    input.Close(1);

    if (started)
        started(static_cast<long>(pid));

    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(output.read(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        onOutput(std::string_view(buffer, static_cast<std::size_t>(count)));
    }
    const int status = reaper.Wait();
    outcome.exitedNormally = WIFEXITED(status);
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

void EndChild(long processId) {
    ::kill(static_cast<pid_t>(processId), SIGKILL);
}

} // namespace platform

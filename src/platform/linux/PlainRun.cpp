#include "platform/PlainRun.h"

#include "platform/Paths.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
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

} // namespace

ChildOutcome RunChildPlainly(const ChildProcess& child, const OutputSink& onOutput,
                             const std::function<void(long processId)>& started) {
    // A child that ends before taking its input must not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    ChildOutcome outcome;
    Pipe input, output;
    if (!input.ok() || !output.ok())
        return outcome;

    std::vector<std::string> texts{ToPath(child.program).native()};
    for (const std::u16string& argument : child.arguments)
        texts.push_back(ToPath(argument).native());
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input.read(), 0);
    posix_spawn_file_actions_adddup2(&actions, output.write(), 1);
    posix_spawn_file_actions_adddup2(&actions, output.write(), 2);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return outcome;
    Reaper reaper(pid);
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

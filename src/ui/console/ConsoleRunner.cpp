#include "ui/console/ConsoleRunner.h"

#include "platform/Paths.h"
#include "platform/PendingFile.h"

#include <condition_variable>
#include <mutex>
#include <utility>

#ifdef _WIN32
#include "platform/windows/ChildProcess.h"
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace ui::console {

#ifdef _WIN32

platform::ChildOutcome ConsoleRunner::RunChild(const platform::ChildProcess& child,
                                               const platform::OutputSink& onOutput) {
    platform::ChildOutcome outcome;
    const auto line = platform::SplitLikeArchiverCommandLine(child.program, child.arguments);
    if (!line)
        return outcome;
    platform::HiddenChild process;
    stopped_ = false;
    if (!process.Start(*line, child.input))
        return outcome;
    outcome.started = true;
    runningChild_ = static_cast<std::intptr_t>(process.ProcessId());
    outcome.exitCode = static_cast<int>(process.Wait(onOutput));
    runningChild_ = 0;
    outcome.exitedNormally = true;
    outcome.stopped = stopped_.exchange(false);
    return outcome;
}

void ConsoleRunner::Stop() {
    if (platform::WorkThread* work = working_)
        work->RequestStop();
}

#else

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
    bool Ok() const { return ends_[0] >= 0; }
    int Read() const { return ends_[0]; }
    int Write() const { return ends_[1]; }
    void Close(int end) {
        if (ends_[end] >= 0)
            ::close(ends_[end]);
        ends_[end] = -1;
    }

private:
    int ends_[2] = {-1, -1};
};

// Ends and reaps a child that an error leaves running.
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

platform::ChildOutcome ConsoleRunner::RunChild(const platform::ChildProcess& child,
                                               const platform::OutputSink& onOutput) {
    // A child that ends before it has read its input must not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    platform::ChildOutcome outcome;
    Pipe input, output;
    if (!input.Ok() || !output.Ok())
        return outcome;

    std::vector<std::string> texts{platform::ToPath(child.program).native()};
    for (const std::u16string& argument : child.arguments)
        texts.push_back(platform::ToPath(argument).native());
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input.Read(), 0);
    posix_spawn_file_actions_adddup2(&actions, output.Write(), 1);
    posix_spawn_file_actions_adddup2(&actions, output.Write(), 2);
    pid_t pid = -1;
    stopped_ = false;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return outcome;
    Reaper reaper(pid);
    outcome.started = true;
    runningChild_ = pid;
    // A terminating signal to the program ends the child as well.
    platform::SetChildToEndOnTermination(pid);
    input.Close(0);
    output.Close(1);

    for (std::size_t written = 0; written < child.input.size();) {
        const ssize_t count =
            ::write(input.Write(), child.input.data() + written, child.input.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break; // the child does not read: it ends on its own
        written += static_cast<std::size_t>(count);
    }
    input.Close(1);

    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(output.Read(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        onOutput(std::string_view(buffer, static_cast<std::size_t>(count)));
    }
    const int status = reaper.Wait();
    runningChild_ = 0;
    platform::SetChildToEndOnTermination(0);
    outcome.exitedNormally = WIFEXITED(status);
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.stopped = stopped_.exchange(false);
    return outcome;
}

void ConsoleRunner::Stop() {
    if (platform::WorkThread* work = working_)
        work->RequestStop();
    if (const std::intptr_t child = runningChild_; child > 0) {
        stopped_ = true;
        ::kill(static_cast<pid_t>(child), SIGKILL);
    }
}

#endif

void ConsoleRunner::RunWork(const std::function<void(platform::Work&)>& work,
                            const platform::PercentSink& onPercent) {
    std::mutex mutex;
    std::condition_variable news;
    bool woken = false;
    platform::WorkThread thread;
    thread.Start(work, [&] {
        const std::lock_guard lock(mutex);
        woken = true;
        news.notify_one();
    });
    working_ = &thread;
    while (!thread.Done()) {
        std::unique_lock lock(mutex);
        news.wait(lock, [&] { return woken; });
        woken = false;
        lock.unlock();
        if (const auto percent = thread.TakePercent(); percent && onPercent)
            onPercent(*percent);
    }
    working_ = nullptr;
    thread.Finish();
}

} // namespace ui::console

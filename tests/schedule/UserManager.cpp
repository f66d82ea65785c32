/*
 * Runs a private systemd user manager as a child process while the object lives. The constructor
 * points XDG_RUNTIME_DIR at its own folder, binds a notify socket there, forks, and waits for the
 * ready message; if a step fails, pid_ ends up at -1. Systemctl() takes no manager object: its
 * child process inherits that variable and so meets the same manager. The variable is shared by
 * the whole process, so the destructor restores the earlier value, or its absence, once the
 * manager has ended.
 */
#include "UserManager.h"

#include "ChildRun.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kit {

namespace {

// The socket on which the manager says READY=1 (sd_notify), so that the
// test waits for exactly that.
int NotifySocket(const fs::path& path) {
    const int socket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for a terminating zero: with the 108 bytes of sun_path on Linux,
    // 107 bytes pass and 108 are refused.
    if (socket < 0 || path.native().size() >= sizeof address.sun_path) {
        if (socket >= 0)
            ::close(socket);
        return -1;
    }
    path.native().copy(address.sun_path, sizeof address.sun_path - 1);
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

bool WaitForReady(int socket) {
    char message[4096];
    for (;;) {
        pollfd wait{socket, POLLIN, 0};
        // The 60 seconds count anew for each message, so status messages before the ready one
        // extend the wait.
        if (::poll(&wait, 1, 60000) <= 0)
            return false;
        const ssize_t got = ::recv(socket, message, sizeof message - 1, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        message[got] = '\0';
        const std::string text(message);
        // A message can hold several lines, so READY=1 counts only at the start of one:
        // "STATUS=x\nREADY=1" matches, "NOT_READY=1" does not.
        if (text.starts_with("READY=1") || text.find("\nREADY=1") != std::string::npos)
            return true;
    }
}

} // namespace

UserManager::UserManager() {
    if (const char* previous = std::getenv("XDG_RUNTIME_DIR"))
        previousRuntime_ = previous;
    ::chmod(runtime_.path().c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
    const fs::path notify = runtime_ / "notify";
    // Bound before the fork, so that the manager cannot report before there is a socket to receive
    // it.
    const int ready = NotifySocket(notify);
    if (ready < 0)
        return;
    pid_ = ::fork();
    if (pid_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlives the test
        ::setenv("NOTIFY_SOCKET", notify.c_str(), 1);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl("/usr/lib/systemd/systemd", "systemd", "--user", nullptr);
        ::_exit(127);
    }
    if (pid_ > 0 && !WaitForReady(ready))
        Stop();
    ::close(ready);
}

UserManager::~UserManager() {
    Stop();
    if (previousRuntime_)
        ::setenv("XDG_RUNTIME_DIR", previousRuntime_->c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}

void UserManager::Stop() {
    // This makes a second call harmless, such as the destructor's after an explicit Stop(). It
    // also keeps -1 away from kill(), which would signal every process it may.
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

SystemctlRun Systemctl(const std::vector<std::u16string>& arguments) {
    std::vector<std::u16string> all{u"--user"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const ProgramRun run = RunProgram("systemctl", all);
    return {run.exitedNormally ? run.exitCode : -1, run.output};
}

} // namespace kit

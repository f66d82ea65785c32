#include "platform/PendingFile.h"

#include "platform/FileError.h"
#include "platform/Paths.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// What the signal handler removes. Written only while the signals are
// blocked, so the handler never sees half a name.
char pendingFile[4096];
char pendingFolder[4096];
std::atomic<pid_t> runningChild{0};

void EndOnTermination(int signal) {
    if (const pid_t child = runningChild.load(); child > 0)
        kill(child, SIGKILL);
    if (pendingFile[0] != '\0')
        unlink(pendingFile);
    if (pendingFolder[0] != '\0')
        rmdir(pendingFolder);
    // Then end as the signal would have ended the program.
    std::signal(signal, SIG_DFL);
    raise(signal);
}

// Installed once, and only where the signal still has its default action.
void InstallTerminationHandlers() {
    static const bool installed = [] {
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
            struct sigaction current {};
            if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
                continue;
            struct sigaction action {};
            action.sa_handler = EndOnTermination;
            sigemptyset(&action.sa_mask);
            sigaction(signal, &action, nullptr);
        }
        return true;
    }();
    (void)installed;
}

// Sets the names the handler removes, with the signals held back meanwhile.
void SetPendingNames(const std::string& file, const std::string& folder) {
    sigset_t terminating, previous;
    sigemptyset(&terminating);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&terminating, signal);
    sigprocmask(SIG_BLOCK, &terminating, &previous);
    const auto copy = [](char* to, const std::string& from) {
        const std::size_t length = from.size() < 4095 ? from.size() : 0; // too long: not kept
        std::memcpy(to, from.data(), length);
        to[length] = '\0';
    };
    copy(pendingFile, file);
    copy(pendingFolder, folder);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

std::string Native(const std::u16string& path) {
    return ToPath(path).native();
}

} // namespace

PendingFile::PendingFile(const std::u16string& target) : target_(target) {
    InstallTerminationHandlers();
    std::u16string folderPart = FolderPartOf(target);
    std::string pattern = Native(folderPart) + ".corvane-XXXXXX";
    errno = 0;
    if (mkdtemp(pattern.data()) == nullptr) // 0700: no one else can reach the file
        throw FileError::About("Cannot create a file beside", target, errno);
    folder_ = FromPath(std::filesystem::path(pattern));
    name_ = folder_ + u"/backup.cvn";
    SetPendingNames(Native(name_), pattern);
}

PendingFile::~PendingFile() {
    Discard();
}

bool PendingFile::Commit() noexcept {
    if (settled_)
        return false;
    const std::string name = Native(name_);
    const int file = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    const bool ready = fchmod(file, S_IRUSR | S_IWUSR) == 0 && fsync(file) == 0;
    close(file);
    if (!ready || rename(name.c_str(), Native(target_).c_str()) != 0)
        return false;
    settled_ = true;
    SetPendingNames({}, {});
    rmdir(Native(folder_).c_str());
    // The new name, on the disk too.
    const std::u16string targetFolder = FolderPartOf(target_);
    const int folder =
        open(targetFolder.empty() ? "." : Native(targetFolder).c_str(), O_RDONLY | O_DIRECTORY);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return true;
}

void PendingFile::Discard() noexcept {
    if (settled_)
        return;
    settled_ = true;
    std::error_code ignored;
    std::filesystem::remove_all(ToPath(folder_), ignored);
    SetPendingNames({}, {});
}

void SetChildToEndOnTermination(std::intptr_t processId) {
    runningChild.store(static_cast<pid_t>(processId));
}

} // namespace platform

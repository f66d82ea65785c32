#include "platform/PendingFile.h"
#include "platform/linux/PendingFileParts.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxPath = 4096;
constexpr int kMaxMade = 4;

// The names, copied where the handler can read them without allocating.
struct Names {
    char folder[kMaxPath];
    char record[kMaxPath];         // empty: none
    char made[kMaxMade][kMaxPath]; // state folders the run made, outermost first
    int madeCount;
};
// Two sets, so that one is written while the handler may read the other.
Names names[2];
std::atomic<int> published{-1};
std::atomic<pid_t> runningChild{0};

bool CopyName(char* to, const std::string& from) {
    if (from.size() >= kMaxPath)
        return false;
    std::memcpy(to, from.c_str(), from.size() + 1);
    return true;
}

// Removes a file or a whole folder with async-signal-safe calls alone. A
// folder that another thread still fills is listed again, a few times.
bool RemoveTree(int parent, const char* name, int depth) {
    if (unlinkat(parent, name, 0) == 0 || errno == ENOENT)
        return true;
    if (errno != EISDIR && errno != EPERM)
        return false;
    const int folder = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return errno == ENOENT;
    bool removed = false;
    for (int pass = 0; pass < 4 && !removed; ++pass) {
        lseek(folder, 0, SEEK_SET);
        alignas(dirent64) char buffer[2048];
        ssize_t length;
        while ((length = getdents64(folder, buffer, sizeof buffer)) > 0)
            for (ssize_t at = 0; at < length;) {
                const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
                at += entry->d_reclen;
                const char* child = entry->d_name;
                if (std::strcmp(child, ".") != 0 && std::strcmp(child, "..") != 0 && depth < 16)
                    RemoveTree(folder, child, depth + 1);
            }
        removed = unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
    }
    close(folder);
    return removed;
}

void RemovePublished(const Names& current) {
    if (!RemoveTree(AT_FDCWD, current.folder, 0) || current.record[0] == '\0')
        return; // the record stays for the next start
    unlink(current.record);
    for (int i = current.madeCount - 1; i >= 0; --i)
        rmdir(current.made[i]);
}

void EndOnTermination(int signal) {
    if (const pid_t child = runningChild.load(); child > 0)
        kill(child, SIGKILL);
    if (const int current = published.load(); current >= 0)
        RemovePublished(names[current]);
    // Then end as the signal would have ended the program.
    std::signal(signal, SIG_DFL);
    raise(signal);
}

void InstallHandlers() {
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

} // namespace

namespace pending {

void InstallTerminationHandlers() {
    InstallHandlers();
}

void Publish(const std::string& folder, const fs::path* record, const std::vector<fs::path>& made) {
    const int next = published.load() == 0 ? 1 : 0;
    Names& set = names[next];
    if (!CopyName(set.folder, folder))
        return;
    set.record[0] = '\0';
    set.madeCount = 0;
    if (record && CopyName(set.record, record->native())) {
        for (const fs::path& level : made)
            if (set.madeCount < kMaxMade && CopyName(set.made[set.madeCount], level.native()))
                ++set.madeCount;
    }
    published.store(next);
}

void Unpublish() {
    published.store(-1);
}

} // namespace pending

void SetChildToEndOnTermination(std::intptr_t processId) {
    runningChild.store(static_cast<pid_t>(processId));
}

} // namespace platform

/*
 * Forks a child that gives up root, runs the given part and sends its text back through a pipe,
 * while the parent collects the text and then the exit status. A separate helper widens
 * permissions beforehand, so that the child can reach the test's files.
 */
#include "Unprivileged.h"

#include <cerrno>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kit {

std::optional<std::string> RunUnprivileged(
    const std::function<void(const std::function<void(const std::string&)>& say)>& part) {
    int channel[2];
    if (::pipe(channel) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        ::close(channel[0]);
        const gid_t group = kUnprivilegedUser;
        // The user id goes last: once it is dropped, the process may no longer change its groups.
        if (::setgroups(1, &group) != 0 || ::setresgid(group, group, group) != 0 ||
            ::setresuid(kUnprivilegedUser, kUnprivilegedUser, kUnprivilegedUser) != 0)
            ::_exit(2);
        part([&](const std::string& text) {
            // write may take just part of the text, so the loop goes on from the first unsent
            // byte.
            for (std::size_t at = 0; at < text.size();) {
                const ssize_t written = ::write(channel[1], text.data() + at, text.size() - at);
                if (written <= 0)
                    ::_exit(3);
                at += std::size_t(written);
            }
        });
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string said;
    char buffer[4096];
    // Reading to the end comes before waitpid, since a child with much to say would block on a
    // full pipe and never exit.
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        said.append(buffer, std::size_t(got));
    }
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return said;
}

void OpenToEveryone(const std::filesystem::path& tree) {
    namespace fs = std::filesystem;
    const auto open = [](const fs::path& path) {
        std::error_code ignored;
        const fs::perms extra = fs::is_directory(path, ignored)
                                    ? fs::perms::others_read | fs::perms::others_exec |
                                          fs::perms::group_read | fs::perms::group_exec
                                    : fs::perms::others_read | fs::perms::group_read;
        fs::permissions(path, extra, fs::perm_options::add | fs::perm_options::nofollow, ignored);
    };
    // Walks up from the tree: for /tmp/a/b it opens /tmp/a/b, /tmp/a and /tmp, and stops at the
    // root.
    for (fs::path up = tree; up.has_relative_path(); up = up.parent_path())
        open(up);
    std::error_code error;
    for (fs::recursive_directory_iterator it(tree, error), end; !error && it != end;
         it.increment(error))
        if (!it->is_symlink(error))
            open(it->path());
}

} // namespace kit

// Removing a large tree. Each removed file costs a wait for the disk (and a
// discard, on file systems mounted so), not CPU: a few threads remove the
// files of a walked tree side by side, then the folders go, deepest first.

#include "platform/FileOps.h"
#include "platform/linux/FolderListing.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

constexpr std::size_t kNamesPerBatch = 256;
constexpr std::size_t kMostThreads = 4;

// Removes `name` in the folder `parent`, a folder with all it holds, alone;
// the system's error, or 0. Names relative to an open folder, and the types
// the folder's list gives, spare a look at each entry by its full path.
int RemoveTreeAt(int parent, const char* name, bool knownFolder) {
    if (!knownFolder) {
        if (::unlinkat(parent, name, 0) == 0 || errno == ENOENT)
            return 0;
        if (errno != EISDIR)
            return errno;
    }
    const int folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return errno == ENOENT ? 0 : errno;
    DIR* listing = ::fdopendir(folder);
    if (!listing) {
        const int error = errno;
        ::close(folder);
        return error;
    }
    const int error = ForEachEntry(listing, [folder](const dirent& entry) {
        return RemoveTreeAt(folder, entry.d_name, entry.d_type == DT_DIR);
    });
    ::closedir(listing);
    if (error)
        return error;
    return ::unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno == ENOENT ? 0 : errno;
}

// Some of the files (or links) of one folder.
struct Batch {
    std::size_t folder;
    std::vector<std::string> names;
};

// A tree as its folders (each before what it holds) and its other entries
// in batches.
struct WalkedTree {
    std::vector<std::string> folders;
    std::vector<Batch> batches;
};

bool IsFolder(int folder, const dirent& entry) {
    if (entry.d_type != DT_UNKNOWN)
        return entry.d_type == DT_DIR;
    struct stat status {};
    return ::fstatat(folder, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISDIR(status.st_mode);
}

int Walk(const std::string& path, WalkedTree& tree) {
    const int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return errno == ENOENT ? 0 : errno; // gone already
    DIR* listing = ::fdopendir(folder);
    if (!listing) {
        const int error = errno;
        ::close(folder);
        return error;
    }
    const std::size_t index = tree.folders.size();
    tree.folders.push_back(path);
    std::vector<std::string> inner;
    Batch batch{index, {}};
    int error = ForEachEntry(listing, [&](const dirent& entry) {
        if (IsFolder(folder, entry)) {
            inner.push_back(path + '/' + entry.d_name);
            return 0;
        }
        batch.names.emplace_back(entry.d_name);
        if (batch.names.size() == kNamesPerBatch) {
            tree.batches.push_back(std::move(batch));
            batch = Batch{index, {}};
        }
        return 0;
    });
    ::closedir(listing);
    if (!batch.names.empty())
        tree.batches.push_back(std::move(batch));
    for (auto it = inner.begin(); !error && it != inner.end(); ++it)
        error = Walk(*it, tree);
    return error;
}

int RemoveBatch(const WalkedTree& tree, const Batch& batch) {
    const int folder =
        ::open(tree.folders[batch.folder].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return errno;
    int error = 0;
    for (const std::string& name : batch.names) {
        if (::unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT)
            continue;
        // A folder made there since the walk.
        error = errno == EISDIR ? RemoveTreeAt(folder, name.c_str(), true) : errno;
        if (error)
            break;
    }
    ::close(folder);
    return error;
}

int RemoveWalkedTree(const WalkedTree& tree) {
    std::atomic<std::size_t> next{0};
    std::atomic<int> failed{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < tree.batches.size() && !failed; i = next++)
            if (const int error = RemoveBatch(tree, tree.batches[i])) {
                int none = 0;
                failed.compare_exchange_strong(none, error);
            }
    };
    {
        std::vector<std::jthread> helpers;
        const std::size_t threads = std::min(kMostThreads, tree.batches.size());
        try {
            for (std::size_t i = 1; i < threads; ++i)
                helpers.emplace_back(work);
        } catch (const std::system_error&) {
            // Fewer hands: the same work, longer.
        }
        work();
    }
    if (failed)
        return failed;
    for (auto folder = tree.folders.rbegin(); folder != tree.folders.rend(); ++folder)
        if (::rmdir(folder->c_str()) != 0 && errno != ENOENT)
            return errno;
    return 0;
}

int RemoveWhole(const std::string& path) {
    if (::unlink(path.c_str()) == 0 || errno == ENOENT)
        return 0;
    if (errno != EISDIR)
        return errno;
    WalkedTree tree;
    if (const int error = Walk(path, tree))
        return error;
    return RemoveWalkedTree(tree);
}

} // namespace

bool RemoveTree(const std::filesystem::path& path, std::error_code& error) noexcept {
    int code = ENOMEM;
    try {
        code = RemoveWhole(path.native());
    } catch (const std::bad_alloc&) {
    }
    error = code ? std::error_code(code, std::generic_category()) : std::error_code();
    return code == 0;
}

} // namespace platform

#include "platform/PendingFile.h"

#include "platform/ChildrenHold.h"
#include "platform/FailurePoint.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"
#include "platform/StateFolder.h"
#include "platform/linux/PendingFileParts.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace fs = std::filesystem;
using namespace pending;

namespace {

std::string RandomText(std::size_t length) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::string text;
    for (std::size_t i = 0; i < length; ++i)
        text += kLetters[random() % (sizeof kLetters - 1)];
    return text;
}

bool WriteAll(int file, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(file, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += std::size_t(written);
    }
    return true;
}

void SyncFolderOf(const fs::path& path) {
    const int folder = open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
}

} // namespace

// The run holds its record locked (flock: per open file, so a second look
// from the same program sees it held too) for as long as the folder exists,
// and so does each child it starts meanwhile (7-Zip writing the file).
struct PendingFile::Record {
    fs::path file;
    std::vector<fs::path> made; // the state folders this run made, outermost first
    int descriptor = -1;

    // Writes the record of `folder` and `mark`, on the disk before it
    // returns; null when it cannot.
    static Record* Make(const fs::path& folder, const std::string& mark) {
        const fs::path state = StateFolder();
        if (state.empty())
            return nullptr;
        auto record = std::make_unique<Record>();
        std::vector<fs::path> missing;
        for (fs::path level = state; !level.empty() && level != level.parent_path();
             level = level.parent_path()) {
            struct stat status {};
            if (lstat(level.c_str(), &status) == 0)
                break;
            missing.insert(missing.begin(), level);
        }
        for (const fs::path& level : missing) {
            if (mkdir(level.c_str(), 0700) != 0 && errno != EEXIST)
                break;
            record->made.push_back(level);
        }
        // Written under a name the next start does not read, then renamed,
        // so that it never reads half a record.
        const fs::path writing = state / ("writing-" + mark);
        record->file = state / ("pending-" + mark);
        record->descriptor =
            open(writing.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        const bool written =
            record->descriptor >= 0 && flock(record->descriptor, LOCK_EX | LOCK_NB) == 0 &&
            WriteAll(record->descriptor, kRecordHeader + mark + "\n" + folder.native()) &&
            fsync(record->descriptor) == 0 && rename(writing.c_str(), record->file.c_str()) == 0;
        if (!written) {
            unlink(writing.c_str());
            record->Drop();
            return nullptr;
        }
        SyncFolderOf(record->file);
        ShareWithChildren(record->descriptor);
        return record.release();
    }

    // The folder is gone: so goes its record, and the state folders made for it.
    void Drop() noexcept {
        if (!file.empty())
            unlink(file.c_str());
        Keep();
        for (auto level = made.rbegin(); level != made.rend(); ++level)
            rmdir(level->c_str());
    }

    // The folder stays: the record stays for the next start.
    void Keep() noexcept {
        if (descriptor >= 0) {
            StopSharingWithChildren(descriptor);
            close(descriptor);
        }
        descriptor = -1;
    }
};

// A link is written through: the new file goes in beside its final target,
// on that file system, and takes the target's place; the link stays.
PendingFile::PendingFile(const std::u16string& target) : target_(FinalTargetOf(target)) {
    InstallTerminationHandlers();
    const std::u16string folderPart = FolderPartOf(target_);
    const auto fail = [this](int error) {
        return FileOpError::About("Cannot create a file beside", ToPath(target_),
                                  std::error_code(error, std::generic_category()));
    };
    struct stat link {};
    if (lstat(ToPath(target_).c_str(), &link) == 0 && S_ISLNK(link.st_mode))
        throw fail(ELOOP); // links without end
    const std::string where = ToPath(folderPart).native();
    // Found out now rather than at the end of a long run.
    const long longestName = pathconf(where.empty() ? "." : where.c_str(), _PC_NAME_MAX);
    if (longestName > 0 && ToPath(target_).filename().native().size() > std::size_t(longestName))
        throw fail(ENAMETOOLONG);
    for (int attempt = 0;; ++attempt) {
        const std::string mark = RandomText(16);
        const std::string folder = where + kFolderPrefix + mark.substr(0, 8);
        struct stat status {};
        if (lstat(folder.c_str(), &status) == 0 && attempt < 100)
            continue;
        std::unique_ptr<Record> record(Record::Make(folder, mark));
        if (mkdir(folder.c_str(), 0700) != 0) { // no one else can reach the file
            const int error = errno;
            if (record)
                record->Drop();
            if (error == EEXIST && attempt < 100)
                continue;
            throw fail(error);
        }
        const std::string markFile = folder + "/" + kMark;
        const int file = open(markFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        const bool marked = file >= 0 && WriteAll(file, mark);
        const int error = errno;
        if (file >= 0)
            close(file);
        if (!marked) {
            unlink(markFile.c_str());
            rmdir(folder.c_str());
            if (record)
                record->Drop();
            throw fail(error);
        }
        folder_ = FromPath(fs::path(folder));
        name_ = folder_ + u"/backup.cvn";
        record_ = record.release();
        Publish(folder, record_ ? &record_->file : nullptr,
                record_ ? record_->made : std::vector<fs::path>());
        return;
    }
}

PendingFile::~PendingFile() {
    Discard();
    delete record_;
}

namespace {

// Renames `from` to `to` unless something stands there (EEXIST). Where the
// file system has no such rename (NFS), a new hard link does the same in one
// step; only where it has neither (FAT) is the target looked at first.
int RenameNoReplace(const char* from, const char* to) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    if (link(from, to) == 0) {
        unlink(from); // else it goes with the pending folder
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)
        return -1;
    struct stat existing {};
    if (lstat(to, &existing) == 0) {
        errno = EEXIST;
        return -1;
    }
    return errno == ENOENT ? rename(from, to) : -1;
}

} // namespace

std::error_code PendingFile::Commit(Existing existing) noexcept {
    const auto failed = [] { return std::error_code(errno, std::generic_category()); };
    if (settled_)
        return std::make_error_code(std::errc::invalid_argument);
    const std::string name = ToPath(name_).native();
    const int file = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return failed();
    const bool ready = fchmod(file, S_IRUSR | S_IWUSR) == 0 && fsync(file) == 0;
    const std::error_code notReady = ready ? std::error_code() : failed();
    close(file);
    if (notReady)
        return notReady;
    const std::string target = ToPath(target_).native();
    if (const std::error_code failed = FailurePoint::PassQuietly("Cannot replace", ToPath(target_)))
        return failed;
    if ((existing == Existing::Replace ? rename(name.c_str(), target.c_str())
                                       : RenameNoReplace(name.c_str(), target.c_str())) != 0)
        return failed();
    Settle();
    // The new name, on the disk too.
    const std::u16string targetFolder = FolderPartOf(target_);
    const int folder = open(targetFolder.empty() ? "." : ToPath(targetFolder).c_str(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return {};
}

void PendingFile::Discard() noexcept {
    if (!settled_)
        Settle();
}

void PendingFile::Settle() noexcept {
    settled_ = true;
    std::error_code error;
    fs::remove_all(ToPath(folder_), error);
    const bool gone = !error && !fs::exists(fs::symlink_status(ToPath(folder_), error));
    Unpublish();
    if (record_) {
        if (gone)
            record_->Drop();
        else
            record_->Keep();
    }
}

} // namespace platform

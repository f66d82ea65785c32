#pragma once
// A new file that takes the place of its target only once it is whole. It
// is written inside a private folder beside the target (same file system,
// a name nobody else can have), and one rename puts it over the target.
// Until then the target stays as it was, under its own name; a failed or
// abandoned file is removed with its folder.

#include <cstdint>
#include <string>

namespace platform {

class PendingFile {
public:
    // Makes the private folder. Throws FileError when it cannot.
    explicit PendingFile(const std::u16string& target);
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    // Not committed: removes what was written, and the folder.
    ~PendingFile();

    // Where the new file is to be written; it has an extension, so that an
    // archiver adds none.
    const std::u16string& Name() const { return name_; }

    // Makes the file readable by its owner alone (Linux; on Windows it keeps
    // the folder's inherited access rules), puts it on the disk and renames
    // it over the target in one step. False when that fails: the target is
    // then as it was.
    bool Commit() noexcept;

private:
    void Discard() noexcept;

    std::u16string target_;
    std::u16string folder_;
    std::u16string name_;
    bool settled_ = false;
};

// While a child runs, a terminating signal (SIGTERM, SIGINT, SIGHUP) ends it
// and removes any pending file before the program exits, so that a run
// stopped from outside leaves nothing half-written. 0: no child. Nothing to
// do on Windows, where a program is not ended by such signals.
void SetChildToEndOnTermination(std::intptr_t processId);

} // namespace platform

#pragma once
// A new file that takes the place of its target only once it is whole. It
// is written inside a private folder beside the target (same file system,
// a name nobody else can have), and one rename puts it over the target.
// Until then the target stays as it was, under its own name. The folder
// also takes whatever else the run makes on the way (copies to go into the
// file), and every end of the run removes it with everything in it: success,
// failure, an error, and a terminating signal (SIGTERM, SIGINT, SIGHUP). For
// the ends that run no code (SIGKILL, a power cut), the folder is recorded in
// the state folder (StateFolder.h) before it is made, and the next start
// removes it (RemoveLeftoverPendingFolders).

#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

namespace platform {

class PendingFile {
public:
    // Records and makes the private folder. Throws FileOpError (FileOps.h)
    // when it cannot make it, or when the target's name is longer than its
    // file system takes. A record that cannot be written costs only the
    // clearing after a kill, not the backup. The target is taken as a full
    // path, so that the record names the folder wherever the next start
    // runs; a target that is a link is written through: the link's final
    // target (FinalTargetOf, Paths.h) is the target, and the link stays.
    explicit PendingFile(const std::u16string& target);
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    // Not committed: removes the folder with everything in it.
    ~PendingFile();

    // Where the new file is to be written; it has an extension, so that an
    // archiver adds none. Its folder takes the run's other files.
    const std::u16string& Name() const { return name_; }

    // What a commit does with a file that stands at the target: replaces it
    // (the user agreed), or keeps it and fails (it came from elsewhere, and
    // nobody agreed to lose it).
    enum class Existing { Replace, Keep };

    // Makes the file readable by its owner alone (Linux; on Windows it keeps
    // the folder's inherited access rules), puts it on the disk and renames
    // it to the target in one step, then removes the folder. The system's
    // error when that fails (file_exists for a target kept): the target is
    // then as it was.
    std::error_code Commit(Existing existing = Existing::Replace) noexcept;

private:
    void Discard() noexcept;
    void Settle() noexcept;

    std::u16string target_;
    std::u16string folder_;
    std::u16string name_;
    bool settled_ = false;
    struct Record;
    Record* record_ = nullptr; // what the state folder holds of the folder
};

// While a child runs, a terminating signal (SIGTERM, SIGINT, SIGHUP) ends it
// and removes any pending folder before the program exits, so that a run
// stopped from outside leaves nothing half-written. 0: no child. Nothing to
// do on Windows, where a program is not ended by such signals.
void SetChildToEndOnTermination(std::intptr_t processId);

// The pending folders that the state folder records and that are still as
// their runs left them (the name, the owner, the mark): a running program's,
// and what a start could not remove. Never throws.
std::vector<std::u16string> RecordedPendingFolders() noexcept;

// At start: removes each pending folder that a killed run recorded, once no
// running program holds its record any more, and only when it still looks
// like one of this program's own (its name, its owner, the mark the run put
// in it, or nothing at all in it). A record that the run's child still holds
// (ChildrenHold.h) is waited for, a few seconds at most for all records.
// Never throws.
void RemoveLeftoverPendingFolders() noexcept;

} // namespace platform

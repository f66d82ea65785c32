#pragma once
// An existing backup file that a new backup is about to replace. Rather than
// deleting it up front, it is moved aside under a fresh name in the same
// folder: a failed run then gets it back, and the archiver never sees an old
// archive to merge the new files into.

#include <optional>
#include <string>

namespace operations {

class ReplacedFile {
public:
    // Moves the file aside. Nothing when it cannot be moved; the file is
    // then where it was.
    static std::optional<ReplacedFile> MoveAside(const std::u16string& name);

    ReplacedFile(ReplacedFile&& other) noexcept;
    ReplacedFile& operator=(ReplacedFile&&) = delete;
    // Not settled by then (an error passed out of the run): puts it back.
    ~ReplacedFile();

    // The new backup stands: the old file goes.
    void Drop() noexcept;
    // The run failed: whatever it left under the name goes, the old file
    // comes back. Should that fail, the old file stays under AsideName().
    void PutBack() noexcept;

    const std::u16string& Name() const { return name_; }
    const std::u16string& AsideName() const { return aside_; }

    // The fresh name tried at a given attempt (1, 2, ...): the file's own
    // name, cut short enough for any file system, plus ".N.old".
    static std::u16string AsideCandidate(const std::u16string& name, unsigned attempt);

private:
    ReplacedFile(std::u16string name, std::u16string aside);

    std::u16string name_;
    std::u16string aside_;
    bool settled_ = false;
};

} // namespace operations

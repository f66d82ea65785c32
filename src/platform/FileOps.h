#pragma once
// The file operations that the restore's transaction builds on: each either
// happens whole or not at all, and what must survive a killed program is on
// the disk before the next step. Paths stay std::filesystem::path here, so
// that any name a Linux file system holds (any bytes) can be moved.
// Each change passes platform::FailurePoint first, so that tests can fail
// any one of them.

#include "platform/FileOpError.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace platform {

// The bytes this user may still write on the file system that holds the
// folder. Throws FileOpError.
std::uint64_t FreeSpace(const std::filesystem::path& folder);

// Creates a folder that only its owner can enter (on Windows it takes its
// parent's access rules, which for the user's own folders are private).
// Throws FileOpError, also when the name exists already.
void CreatePrivateFolder(const std::filesystem::path& folder);

// Renames a file, link or whole folder within one file system. Never
// replaces what stands at `to`: that is an error. Throws FileOpError.
void MoveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// Writes the file anew (only its owner may read it), or appends to it, and
// returns once the bytes are on the disk. Throws FileOpError.
void WriteFileDurably(const std::filesystem::path& file, std::string_view bytes);
void AppendFileDurably(const std::filesystem::path& file, std::string_view bytes);

// What this user may do to a folder: add and remove entries in it, and
// change its mode; and who owns it, for messages. On Windows both are left
// to the changes themselves (true), and the owner is empty. Throws
// FileOpError when the folder cannot be looked at.
struct FolderRights {
    bool changeEntries = true;
    bool changeMode = true;
    std::string owner;
};
FolderRights RightsOver(const std::filesystem::path& folder);

// The folder is the root of a file system of its own (a disk or tmpfs
// mounted on it), so that nothing beside it can be renamed into it. False
// when it does not exist, and on Windows, where the profiles folder is not
// a mount point in practice.
bool IsMountPoint(const std::filesystem::path& folder);

// Both exist and lie on one file system, so that an entry of one can be
// renamed into the other. False when either cannot be looked at.
bool SameFileSystem(const std::filesystem::path& a, const std::filesystem::path& b);

// Puts the folder's list of names on the disk (a new or renamed entry
// survives a crash). Nothing to do on Windows, where NTFS logs it.
void SyncFolder(const std::filesystem::path& folder);

// An exclusive hold on a file (created when missing) for as long as the
// object lives. The system lets go when the process ends, killed included,
// so a hold that cannot be had means a live process has it.
//  Linux:   an open-file-description lock (F_OFD_SETLK), which another open
//           of the same file in this process does not release.
//  Windows: the file open without sharing.
class FileHold {
public:
    // Nothing when another holder has it. Throws FileOpError when the file
    // cannot be opened.
    static std::optional<FileHold> TryTake(const std::filesystem::path& file);

    FileHold(FileHold&& other) noexcept;
    FileHold& operator=(FileHold&&) = delete;
    ~FileHold();

    // Every child started from now on holds it too, until Release: a child
    // still dying after a kill keeps the hold's file looking live
    // (ChildrenHold.h).
    void ShareWithChildren();

    void Release() noexcept;

private:
    explicit FileHold(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_;
};

// The user may make a file in the folder, as far as the system tells without
// writing anything. Never throws.
bool FolderWritable(const std::filesystem::path& folder);

// Removes a file, a link (not what it points to) or a whole folder tree, at
// any depth; a missing path is no error. False, with the system's error, when
// something is left. Passes no failure point: callers that must be failable
// pass one first.
bool RemoveTree(const std::filesystem::path& path, std::error_code& error) noexcept;

} // namespace platform

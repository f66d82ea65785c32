#pragma once
// Snapshots of a file tree, to show that an operation changed nothing, or
// exactly what it should: each entry's kind, mode, and contents or link
// target. Names are kept as the file system's own, so names that are not
// UTF-8 compare too.

#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace kit {

namespace fs = std::filesystem;

struct FileEntry {
    fs::file_type type;
    fs::perms perms;
    std::string content; // a file's bytes, a link's target
    bool operator==(const FileEntry&) const = default;
};

using FileTree = std::map<fs::path, FileEntry>; // by path relative to the root

// The path's bytes (UTF-8 on Windows) for messages and comparisons.
std::string Printable(const fs::path& path);

// Empty when the root does not exist.
FileTree Snapshot(const fs::path& root);

// Empty when the trees are the same; otherwise one line per path that
// differs: "+ path" only in `after`, "- path" only in `before`, "~ path" changed.
std::string Difference(const FileTree& before, const FileTree& after);

// The paths, one per line, for a readable failure.
std::string Describe(const std::set<fs::path>& paths);

// A file's bytes; empty when it cannot be read.
std::string Contents(const fs::path& file);
void WriteFile(const fs::path& file, const std::string& bytes); // its folders made as needed

} // namespace kit

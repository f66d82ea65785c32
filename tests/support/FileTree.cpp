/*
 * Reads a folder tree into a sorted map and compares two such maps as text. Snapshot() keys each
 * entry by its path relative to the root, so trees taken from different roots can be compared.
 * Difference() then needs only the maps and no longer touches the disk.
 */
#include "FileTree.h"

#include <fstream>
#include <iterator>

namespace kit {

std::string Printable(const fs::path& path) {
#ifdef _WIN32
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
#else
    return path.native();
#endif
}

FileTree Snapshot(const fs::path& root) {
    FileTree tree;
    if (!fs::exists(fs::symlink_status(root)))
        return tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        // The status of the link itself, not of its target; a dangling link is recorded like any
        // other. The iterator does not descend into linked folders either, so a link loop cannot
        // trap it.
        const fs::file_status status = it->symlink_status();
        FileEntry entry{status.type(), status.permissions(), {}};
        if (status.type() == fs::file_type::symlink)
            entry.content = Printable(fs::read_symlink(it->path()));
        else if (status.type() == fs::file_type::regular)
            entry.content = Contents(it->path());
        tree.emplace(it->path().lexically_relative(root), std::move(entry));
    }
    return tree;
}

// Removed and changed paths come first, in path order, then the added ones. From {a, b} to {b with
// other bytes, c} the result is "- a", "~ b", "+ c".
std::string Difference(const FileTree& before, const FileTree& after) {
    std::string lines;
    for (const auto& [path, entry] : before) {
        const auto found = after.find(path);
        if (found == after.end())
            lines += "- " + Printable(path) + '\n';
        else if (!(found->second == entry))
            lines += "~ " + Printable(path) + '\n';
    }
    for (const auto& [path, entry] : after)
        if (!before.contains(path))
            lines += "+ " + Printable(path) + '\n';
    return lines;
}

std::string Describe(const std::set<fs::path>& paths) {
    std::string lines;
    for (const fs::path& path : paths)
        lines += Printable(path) + '\n';
    return lines;
}

std::string Contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    // Binary mode keeps Windows from translating line ends, so the bytes compare exactly.
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const fs::path& file, const std::string& bytes) {
    if (file.has_parent_path())
        fs::create_directories(file.parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the function returns.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

} // namespace kit

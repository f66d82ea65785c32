#include "restore/StagedTreeCheck.h"

#include "platform/FileOps.h"
#include "platform/FolderEntries.h"
#include "restore/RestoreFiles.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace restore {

namespace {

namespace fs = std::filesystem;
using platform::FileOpError;

std::u16string WithSlashes(std::u16string path) {
    std::replace(path.begin(), path.end(), u'\\', u'/');
    return path;
}

// 7-Zip strips `..` and roots from names as it extracts, so the names it was
// given are only seen in the listing.
std::optional<StagedTreeFault> FindListingFault(const archiver::ArchiveListing& listing) {
    std::set<std::u16string> links;
    for (const archiver::ArchiveEntry& entry : listing.entries) {
        if (archiver::IsUnsafeEntryPath(entry.path))
            return StagedTreeFault::UnsafeName;
        if (entry.symlink)
            links.insert(WithSlashes(entry.path));
    }
    if (links.empty())
        return std::nullopt;
    // An entry below a link would be written wherever the link points.
    for (const archiver::ArchiveEntry& entry : listing.entries) {
        const std::u16string path = WithSlashes(entry.path);
        for (std::size_t slash = path.find(u'/'); slash != std::u16string::npos;
             slash = path.find(u'/', slash + 1)) {
            if (links.count(path.substr(0, slash)))
                return StagedTreeFault::OutsideLink;
        }
    }
    return std::nullopt;
}

// A staged link, resolved by its text against its own place. `..` out of a
// link would go up from wherever that link points: refused too.
std::optional<StagedTreeFault> FindLinkFault(const WorkPaths& paths, const fs::path& link,
                                             std::error_code& error) {
    const fs::path rel = link.lexically_relative(paths.staging);
    const fs::path target = fs::read_symlink(link, error);
    if (error)
        return std::nullopt;
    if (target.empty() || target.has_root_name() || target.has_root_directory())
        return StagedTreeFault::OutsideLink;
    const fs::path folder = rel.parent_path();
    std::vector<fs::path> place(folder.begin(), folder.end());
    for (const fs::path& part : target) {
        if (part.empty() || part == ".")
            continue;
        if (part != "..") {
            place.push_back(part);
            continue;
        }
        if (place.empty())
            return StagedTreeFault::OutsideLink;
        fs::path climbed;
        for (const fs::path& each : place)
            climbed /= each;
        std::error_code loop;
        const fs::file_type staged = fs::symlink_status(paths.staging / climbed, loop).type();
        // A place reached through a loop of links is nowhere: refused too.
        if (loop == std::errc::too_many_symbolic_link_levels)
            return StagedTreeFault::OutsideLink;
        if (staged == fs::file_type::none)
            throw FileOpError::About("Cannot read", paths.staging / climbed, loop);
        if (staged == fs::file_type::symlink ||
            (staged == fs::file_type::not_found &&
             TypeOf(paths.profiles / climbed) == fs::file_type::symlink))
            return StagedTreeFault::OutsideLink;
        place.pop_back();
    }
    return std::nullopt;
}

// Every entry below `folder`, by the types its folder's list gives: one
// read of each folder, and a look only at the links.
std::optional<StagedTreeFault> FindEntryFault(const WorkPaths& paths, const fs::path& folder,
                                              platform::Work* work, std::size_t& seen,
                                              std::size_t expected) {
    for (const platform::FolderEntry& entry : platform::ReadFolder(folder)) {
        if (work && ++seen % 256 == 0) {
            work->SetPercent(static_cast<int>(std::min(seen * 100 / expected, std::size_t(100))));
            work->ThrowIfStopped();
        }
        const fs::path path = folder / entry.name;
        if (entry.type == fs::file_type::directory) {
            if (const auto fault = FindEntryFault(paths, path, work, seen, expected))
                return fault;
            continue;
        }
        if (entry.type == fs::file_type::regular)
            continue;
        if (entry.type != fs::file_type::symlink)
            return StagedTreeFault::SpecialFile;
        std::error_code error;
        if (const auto fault = FindLinkFault(paths, path, error))
            return fault;
        if (error)
            throw FileOpError::About("Cannot read", path, error);
    }
    return std::nullopt;
}

} // namespace

std::optional<StagedTreeFault> FindStagedTreeFault(const WorkPaths& paths,
                                                   const archiver::ArchiveListing& listing,
                                                   platform::Work* work) {
    // 7-Zip writes below its output folder only; anything else here came
    // from an entry that climbed out of it.
    for (const fs::path& name : SortedNames(paths.work)) {
        if (paths.work / name != paths.staging && paths.work / name != paths.lock)
            return StagedTreeFault::StrayWrite;
    }
    if (TypeOf(paths.staging) != fs::file_type::directory)
        return StagedTreeFault::StrayWrite;

    if (const auto fault = FindListingFault(listing))
        return fault;

    std::size_t seen = 0;
    const std::size_t expected = std::max<std::size_t>(listing.entries.size(), 1);
    return FindEntryFault(paths, paths.staging, work, seen, expected);
}

} // namespace restore

/*
 * Gives restore tests a scratch folder of their own, ways to fill it, and a textual picture of a
 * folder tree that can be compared before and after a restore. A listing can be built straight
 * from a folder on disk or, outside Windows, read from a real archive by running the archiver.
 * Also outside Windows, a tmpfs with chosen options can be mounted for the life of an object.
 */
#include "RestoreFixture.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <random>

#ifndef _WIN32
#include <sys/mount.h>
#endif

namespace restore_test {

// An absent root gives an empty tree, as does an empty folder. Links are described, not followed,
// and times are not recorded, so a change in time alone does not show.
Tree Snapshot(const fs::path& root) {
    Tree tree;
    if (!fs::exists(fs::symlink_status(root)))
        return tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const fs::file_status status = it->symlink_status();
        std::string& description = tree[it->path().lexically_relative(root)];
        // Type and mode come first, as decimal numbers: mode 0644 shows as 420. File bytes or the
        // link's target follow.
        description = std::to_string(static_cast<int>(status.type())) + " " +
                      std::to_string(static_cast<unsigned>(status.permissions())) + " ";
        if (status.type() == fs::file_type::regular) {
            std::ifstream in(it->path(), std::ios::binary);
            description.append(std::istreambuf_iterator<char>(in), {});
        } else if (status.type() == fs::file_type::symlink) {
            description += fs::read_symlink(it->path()).string();
        }
    }
    return tree;
}

void Write(const fs::path& file, const std::string& content) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
}

std::vector<fs::path> Names(const fs::path& folder) {
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename());
    // Directory order is unspecified; sorting makes results comparable and the archiver's
    // arguments repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

archiver::ArchiveListing ListingOf(const fs::path& staging) {
    archiver::ArchiveListing listing;
    for (auto it = fs::recursive_directory_iterator(staging);
         it != fs::recursive_directory_iterator(); ++it) {
        const fs::file_status status = it->symlink_status();
        // Paths are relative with forward slashes on every platform. The type is the entry's own,
        // so a link to a folder is listed as a link, not as a folder.
        listing.entries.push_back({it->path().lexically_relative(staging).generic_u16string(),
                                   status.type() == fs::file_type::directory,
                                   status.type() == fs::file_type::symlink, 0});
    }
    return listing;
}

void RestoreTest::SetUp() {
    base_ = fs::temp_directory_path() /
            ("corvane-restore-" + std::to_string(std::random_device{}()) + "-" +
             std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(base_);
    // Only named, not created: a test that needs the folder has to make it.
    profiles_ = base_ / "firefox";
}

void RestoreTest::TearDown() {
    std::error_code error;
    fs::remove_all(base_, error);
}

#ifndef _WIN32

void ArchiverSteps::Backup(const fs::path& source, const fs::path& archive,
                           const std::vector<std::string>& extraSwitches) {
    std::vector<std::string> arguments{"a", "-t7z"};
    arguments.insert(arguments.end(), extraSwitches.begin(), extraSwitches.end());
    // The "--" ends the switches, so a file name that starts with a dash is still taken as a name.
    arguments.insert(arguments.end(), {"--", archive.string()});
    for (const fs::path& name : Names(source))
        arguments.push_back(name.string());
    // The names are relative to source, so source goes along as the folder to run in.
    const auto result = testing_archiver::RunArchiver(arguments, std::nullopt, source);
    // A failed ASSERT leaves only this function; the calling test runs on unless it checks for the
    // failure.
    ASSERT_EQ(result.exitCode, 0) << result.output;
}

std::optional<archiver::ArchiveListing> ArchiverSteps::List(const fs::path& archive) {
    const auto result = testing_archiver::RunArchiver(
        archiver::ArchiverCommand::List(archive.u16string(), std::nullopt));
    return archiver::ParseListing(result.exitCode, result.output);
}

// The result is returned unchecked, so a test can also examine a failed extraction.
testing_archiver::ArchiverResult ArchiverSteps::Extract(const std::u16string& staging,
                                                        const fs::path& archive) {
    return testing_archiver::RunArchiver(
        archiver::ArchiverCommand::Extract(archive.u16string(), staging, std::nullopt));
}

Tmpfs::Tmpfs(const fs::path& folder, const std::string& options) : folder_(folder) {
    fs::create_directories(folder);
    // Mounting needs privileges. On failure mounted_ stays false and folder remains an ordinary
    // folder.
    mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

// MNT_DETACH takes the mount out of the tree even while files on it are in use.
Tmpfs::~Tmpfs() {
    if (mounted_)
        ::umount2(folder_.c_str(), MNT_DETACH);
}

#endif

} // namespace restore_test

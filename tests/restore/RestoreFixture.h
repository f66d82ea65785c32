#pragma once
// What the restore's tests share: a folder of the test's own with the
// profiles folder in it, whole-tree snapshots, and on Linux the real
// archiver's runs and a small tmpfs.

#include "archiver/ArchiveListing.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include "../archiver/RealArchiver.h"
#endif

namespace restore_test {

namespace fs = std::filesystem;

// Every entry below the root, links not followed: type, mode, and the
// content of a file or the target of a link.
using Tree = std::map<fs::path, std::string>;

Tree Snapshot(const fs::path& root);
void Write(const fs::path& file, const std::string& content);
std::vector<fs::path> Names(const fs::path& folder);
// The listing that 7-Zip would give for a staged tree built by hand.
archiver::ArchiveListing ListingOf(const fs::path& staging);

class RestoreTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::u16string Profiles() const { return profiles_.u16string(); }
    fs::path WorkFolder() const { return profiles_.parent_path() / ".firefox.corvane-restore"; }

    fs::path base_;
    fs::path profiles_;
};

#ifndef _WIN32

// The real flow's archiver runs: listing, extract into staging.
struct ArchiverSteps {
    static void Backup(const fs::path& source, const fs::path& archive,
                       const std::vector<std::string>& extraSwitches = {});
    static std::optional<archiver::ArchiveListing> List(const fs::path& archive);
    static testing_archiver::ArchiverResult Extract(const std::u16string& staging,
                                                    const fs::path& archive);
};

// A tmpfs mounted for the test's lifetime; nothing when mounting is not
// permitted.
class Tmpfs {
public:
    Tmpfs(const fs::path& folder, const std::string& options);
    ~Tmpfs();
    bool Mounted() const { return mounted_; }

private:
    fs::path folder_;
    bool mounted_ = false;
};

#endif

} // namespace restore_test

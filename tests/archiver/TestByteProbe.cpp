// The installation probe and the size taken of the backup file, on real
// files: sizes around the probe block's end, each probe byte changed, and
// files that exist but cannot be opened or read.

#include "TempFolder.h"
#include "archiver/ByteProbe.h"
#include "archiver/FileSize.h"
#include "platform/FileOpError.h"
#include "platform/Paths.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include "Socket.h"
#endif

namespace fs = std::filesystem;

namespace {

const archiver::ProbeBytes kExpected{0x7e, 0x57, 0x2f, 0x53};

class ArchiverFiles : public ::testing::Test {
protected:
    void SetUp() override { folder_ = temp_.path(); }

    // A file of the given size with the expected bytes in place, the rest noise.
    std::u16string Write(const std::string& name, std::size_t size,
                         const archiver::ProbeBytes& bytes = kExpected) {
        std::vector<char> data(size);
        std::mt19937 noise(7);
        for (auto& b : data)
            b = static_cast<char>(noise());
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const std::size_t at = archiver::kProbeBlockOffset + archiver::kProbePositions[i];
            if (at < size)
                data[at] = static_cast<char>(bytes[i]);
        }
        std::ofstream(folder_ / name, std::ios::binary).write(data.data(), data.size());
        return Name(name);
    }
    std::u16string Name(const std::string& name) const { return (folder_ / name).u16string(); }

    kit::TempFolder temp_{"corvane-probe"};
    fs::path folder_;
};

TEST_F(ArchiverFiles, ProbeAcceptsOnlyTheFourBytesInAWholeBlock) {
    struct Case {
        const char* name;
        std::u16string file;
        bool expected;
    };
    std::vector<Case> cases = {
        {"exactly 8192 bytes", Write("8192", 8192), true},
        {"a whole program", Write("big", 700000), true},
        {"8191 bytes: the block is short", Write("8191", 8191), false},
        {"4096 bytes", Write("4096", 4096), false},
        {"empty", Write("empty", 0), false},
        {"missing", Name("missing"), false},
        {"a folder", Name(""), false},
    };
    for (std::size_t i = 0; i < kExpected.size(); ++i) {
        auto changed = kExpected;
        changed[i] ^= 0x01;
        cases.push_back(
            {"one probe byte changed", Write("changed" + std::to_string(i), 8192, changed), false});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + fs::path(c.file).string());
        EXPECT_EQ(archiver::MatchArchiverBytes(c.file, kExpected), c.expected);
    }
}

#ifndef _WIN32
TEST_F(ArchiverFiles, ProbeRefusesFilesThatCannotBeOpenedOrRead) {
    ASSERT_TRUE(kit::MakeSocket(folder_ / "socket"));
    // Opening succeeds, but reading at offset 4096 of this process's memory
    // fails (the page is unmapped), whoever the user is.
    fs::create_symlink("/proc/self/mem", folder_ / "unreadable");
    EXPECT_FALSE(archiver::MatchArchiverBytes(Name("socket"), kExpected));
    EXPECT_FALSE(archiver::MatchArchiverBytes(Name("unreadable"), kExpected));
}
#endif

TEST_F(ArchiverFiles, FileSizeOfGivesTheSize) {
    EXPECT_EQ(archiver::FileSizeOf(Write("empty", 0)), 0u);
    EXPECT_EQ(archiver::FileSizeOf(Write("one", 1)), 1u);
    EXPECT_EQ(archiver::FileSizeOf(Write("more", 123457)), 123457u);
}

TEST_F(ArchiverFiles, FileSizeOfThrowsAnErrorOfTheFileLayer) {
    std::vector<std::string> names{"missing"};
#ifndef _WIN32
    ASSERT_TRUE(kit::MakeSocket(folder_ / "socket"));
    names.push_back("socket");
#endif
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        try {
            archiver::FileSizeOf(Name(name));
            ADD_FAILURE() << "no error";
        } catch (const platform::FileOpError& error) {
            // The description names the file and the reason.
            EXPECT_NE(std::string(error.what()).find((folder_ / name).string()), std::string::npos)
                << error.what();
        }
    }
}

} // namespace

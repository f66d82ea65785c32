// A failed backup says why, on the line under "Can not create backup file.":
// a name too long, a full disk, a folder the user may not write. Each is made
// for real (a long name, a small tmpfs, a folder of root's seen by another
// user) and leaves the old backup and the folder as they were.
#include "SafetyKit.h"
#include "Unprivileged.h"

#include <sys/mount.h>

using namespace safety;

namespace {

class BackupFailure : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sandbox.UnpackFixture()); }

    kit::Sandbox sandbox;
    kit::FakeForm form;
};

std::u16string CannotCreate(const std::u16string& reason) {
    return texts::WithReason(texts::kCannotCreate, reason);
}

TEST_F(BackupFailure, NameTooLongForItsFileSystem) {
    const fs::path name = sandbox.File(std::string(300, 'n') + ".cvn");
    const kit::FileTree before = kit::Snapshot(sandbox.root.path());
    PressBackup(form, sandbox, name);
    EXPECT_EQ(form.BoxTexts(), std::vector{CannotCreate(texts::kNameTooLong)});
    EXPECT_TRUE(form.children.empty()); // found out before 7-Zip ran
    EXPECT_EQ(kit::Difference(before, kit::Snapshot(sandbox.root.path())), "");
}

TEST_F(BackupFailure, FullDisk) {
    const fs::path disk = sandbox.File("small-disk");
    fs::create_directories(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};
    kit::WriteFile(disk / "old.cvn", "the earlier backup");

    PressBackup(form, sandbox, disk / "old.cvn");
    ASSERT_EQ(form.boxes.size(), 2u); // the overwrite question, then the failure
    EXPECT_EQ(form.boxes.back().text, CannotCreate(texts::kNoSpace));
    EXPECT_EQ(kit::Contents(disk / "old.cvn"), "the earlier backup");
    EXPECT_EQ(std::distance(fs::directory_iterator(disk), fs::directory_iterator()), 1);
}

TEST_F(BackupFailure, FolderTheUserMayNotWrite) {
    // Root's folder, which another user may read but not write.
    const fs::path locked = sandbox.File("roots");
    fs::create_directories(locked);
    kit::OpenToEveryone(sandbox.root.path());
    const fs::path name = locked / "backup.cvn";

    const std::optional<std::string> said = kit::RunUnprivileged([&](const auto& say) {
        kit::FakeForm asUser;
        PressBackup(asUser, sandbox, name);
        for (const std::u16string& text : asUser.BoxTexts())
            say(fs::path(text).string() + "\n");
    });
    ASSERT_TRUE(said);
    const std::u16string expected = CannotCreate(texts::NoPermissionToWrite(locked.u16string()));
    EXPECT_EQ(*said, fs::path(expected).string() + "\n");
    EXPECT_TRUE(fs::is_empty(locked));
}

} // namespace

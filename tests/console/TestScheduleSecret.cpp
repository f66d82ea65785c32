// The daily backup's password in the Secret Service (gnome-keyring, started
// for this test in a D-Bus session of its own): the service's run takes it
// from there, it never reaches a file, a unit or a command line, and
// turning the schedule off, or a set-up that fails, forgets it.

#include "ChildRun.h"
#include "FileTree.h"
#include "Sandbox.h"
#include "operations/Texts.h"
#include "platform/Utf8.h"
#include "ui/console/Schedule.h"
#include "ui/console/SecretStore.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace texts = operations::texts;

namespace {

constexpr char kPassword[] = "pw s3cret";

fs::path Program() {
    return kit::BuiltProgramFolder() / "corvane-tool";
}

// Every file below the folder that holds the password.
std::vector<fs::path> FilesHolding(const fs::path& folder, const std::string& secret) {
    std::vector<fs::path> holding;
    for (const auto& [path, entry] : kit::Snapshot(folder))
        if (entry.type == fs::file_type::regular && entry.content.find(secret) != std::string::npos)
            holding.push_back(path);
    return holding;
}

std::optional<std::u16string> Kept(const fs::path& folder) {
    std::u16string ignored;
    return ui::console::SchedulePassword(folder.u16string(), ignored);
}

TEST(ScheduleSecret, ThePasswordLivesInTheSecretStoreAlone) {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "no D-Bus session: run through ctest, which starts one with gnome-keyring";
    kit::Sandbox sandbox;
    ::unsetenv("XDG_STATE_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
    ASSERT_TRUE(sandbox.UnpackFixture());
    const fs::path folder = sandbox.File("daily");
    fs::create_directories(folder);

    // No user manager here: the set-up fails and forgets the password again.
    const kit::ProgramRun setUp = kit::RunProgram(
        Program(),
        {u"schedule", u"--daily", u"--to", folder.u16string(), u"--keep", u"3", u"--password"},
        std::string(kPassword) + "\n");
    if (setUp.exitCode == 0)
        GTEST_SKIP() << "a user manager runs here";
    EXPECT_EQ(setUp.exitCode, 1) << setUp.output;
    EXPECT_FALSE(Kept(folder));

    // As a set-up that succeeded leaves it.
    ASSERT_EQ(
        ui::console::KeepSchedulePassword(folder.u16string(), platform::DecodeUtf8(kPassword)),
        std::nullopt);
    const auto units = ui::console::MakeScheduleUnits(Program(), folder, 3, {}, true);
    ASSERT_TRUE(units);
    EXPECT_EQ(units->service.find(kPassword), std::string::npos);
    EXPECT_NE(units->service.find("--password-from-secret-store"), std::string::npos);
    const std::vector<std::u16string> serviceArguments{
        u"scheduled-backup", u"--to", folder.u16string(),
        u"--keep",           u"3",    u"--password-from-secret-store"};
    const kit::ProgramRun run = kit::RunProgram(Program(), serviceArguments);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find(kPassword), std::string::npos);

    std::vector<fs::path> made;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        made.push_back(entry.path());
    ASSERT_EQ(made.size(), 1u);
    EXPECT_TRUE(kit::ArchiveEntries(sandbox.Archiver(), made[0]).empty()) << "names not encrypted";
    EXPECT_FALSE(
        kit::ArchiveEntries(sandbox.Archiver(), made[0], platform::DecodeUtf8(kPassword)).empty());
    EXPECT_EQ(FilesHolding(sandbox.root.path(), kPassword), std::vector<fs::path>{});

    // Off: the password is forgotten, and a run that still came would fail
    // and say why.
    const kit::ProgramRun off = kit::RunProgram(Program(), {u"schedule", u"--off"});
    EXPECT_EQ(off.exitCode, 0) << off.output;
    EXPECT_FALSE(Kept(folder));
    const kit::ProgramRun late = kit::RunProgram(Program(), serviceArguments);
    EXPECT_EQ(late.exitCode, 1) << late.output;
    EXPECT_NE(
        late.output.find(platform::EncodeUtf8(texts::NoPasswordKept(folder.u16string(), u""))),
        std::string::npos)
        << late.output;
}

} // namespace

// The lock that keeps a second copy of the program from a backup or a
// restore fails closed: when the program's state folder cannot be used,
// nothing would keep another copy out, so both buttons refuse, saying why,
// and nothing is written.
#include "SafetyKit.h"
#include "platform/StateFolder.h"
#include "platform/Utf8.h"

#include <functional>
#include <string>
#include <vector>

#ifndef _WIN32
#include "Unprivileged.h"

#include <cstdlib>
#endif

using namespace safety;
using kit::WriteFile;

namespace {

std::string Utf8(const std::u16string& text) {
    return platform::EncodeUtf8(text);
}

class OneAtATime : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sandbox.UnpackFixture());
        WriteFile(backup, "refused before it is read");
        fs::create_directories(target);
    }

    // Both buttons pressed; what each box said, each ended by a NUL.
    void PressBoth(const std::function<void(const std::string&)>& say) const {
        kit::FakeForm both;
        PressBackup(both, sandbox, target / "new.cvn");
        PressRestore(both, sandbox, backup);
        for (const std::u16string& text : both.BoxTexts())
            say(Utf8(text) + '\0');
    }

    // What the two refusals say, `reason` telling why the folder cannot be used.
    static std::string Refusals(const std::u16string& reason) {
        const std::u16string why = texts::StateFolderUnusable(reason);
        return Utf8(texts::WithReason(texts::kCannotCreate, why)) + '\0' +
               Utf8(texts::WithReason(texts::kCannotRestore, why)) + '\0';
    }

    kit::Sandbox sandbox;
    const fs::path backup = sandbox.File("some.cvn");
    const fs::path target = sandbox.File("open to all");
};

#ifndef _WIN32
// Below a file, for any user; in a folder that only root may change, as a
// user who is not root.
TEST_F(OneAtATime, TheLockFailsClosedWhenTheStateFolderCannotBeUsed) {
    const fs::path aFile = sandbox.File("a-file");
    WriteFile(aFile, "not a folder");
    const fs::path rootsOnly = sandbox.File("roots-only");
    fs::create_directories(rootsOnly);
    kit::OpenToEveryone(sandbox.root.path());
    fs::permissions(target, fs::perms::all);
    const struct {
        const char* name;
        fs::path stateHome;
        const char16_t* systemReason;
        bool unprivileged;
    } cases[] = {
        {"below a file", aFile / "state", u"Not a directory", false},
        {"in a folder of root's", rootsOnly / "state", u"Permission denied", true},
    };
    const kit::FileTree before = kit::Snapshot(sandbox.root.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::setenv("XDG_STATE_HOME", c.stateHome.c_str(), 1);
        std::string said;
        if (c.unprivileged) {
            const std::optional<std::string> told =
                kit::RunUnprivileged([this](const auto& say) { PressBoth(say); });
            ASSERT_TRUE(told);
            said = *told;
        } else {
            PressBoth([&said](const std::string& text) { said += text; });
        }
        EXPECT_EQ(said,
                  Refusals(u"Cannot create folder \"" + (c.stateHome / "corvane-tool").u16string() +
                           u"\". " + c.systemReason + u"."));
        EXPECT_EQ(kit::Difference(before, kit::Snapshot(sandbox.root.path())), "");
    }
    ::unsetenv("XDG_STATE_HOME");
}
#else
// A file where the state folder should be: the folder cannot be made. The
// user's own state folder (the daily backup's log) is set aside meanwhile.
TEST_F(OneAtATime, TheLockFailsClosedWhenTheStateFolderCannotBeUsed) {
    const fs::path state = platform::StateFolder();
    fs::path aside = state;
    aside += ".set-aside";
    ASSERT_FALSE(fs::exists(aside));
    if (fs::exists(state))
        fs::rename(state, aside);
    WriteFile(state, "not a folder");
    const kit::FileTree before = kit::Snapshot(sandbox.root.path());
    std::string said;
    PressBoth([&said](const std::string& text) { said += text; });
    fs::remove(state);
    if (fs::exists(aside))
        fs::rename(aside, state);
    const std::string notADirectory = std::make_error_code(std::errc::not_a_directory).message();
    EXPECT_EQ(said, Refusals(u"Cannot create folder \"" + state.u16string() + u"\". " +
                             platform::DecodeUtf8(notADirectory) + u"."));
    EXPECT_EQ(kit::Difference(before, kit::Snapshot(sandbox.root.path())), "");
}
#endif

} // namespace

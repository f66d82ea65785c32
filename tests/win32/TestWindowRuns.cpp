// Backups and restores through the Windows program's window with the real
// 7z.exe: a backup with a password, an overwrite, a restore, a refusal, the
// close guard while the page is locked, and stopping a run from the close
// button and from the Escape key.

#include "FileTree.h"
#include "TempFolder.h"
#include "WindowTest.h"
#include "flows/Texts.h"
#include "platform/Utf8.h"

#include <commctrl.h>
#include <cstring>
#include <fstream>
#include <iostream>
#include <random>

namespace texts = flows::texts;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using kit::Contents;
using kit::WriteFile;

std::string Narrow(const std::u16string& text) {
    return platform::EncodeUtf8(text);
}

// Bytes 7-Zip cannot compress, the same in every run.
std::string Noise(std::size_t size) {
    std::mt19937_64 random(42);
    std::string noise(size, '\0');
    for (std::size_t i = 0; i + 8 <= noise.size(); i += 8) {
        const std::uint64_t value = random();
        std::memcpy(&noise[i], &value, 8);
    }
    return noise;
}

class WindowRuns : public WindowTest {
protected:
    fs::path Profile() const { return places.profiles() / "abc.default-release"; }

    void WriteProfiles() {
        WriteFile(places.profiles() / "profiles.ini", "[Profile0]\r\nPath=abc.default-release\r\n");
        WriteFile(Profile() / "prefs.js", "user_pref(\"a\", 1);");
        WriteFile(Profile() / "places.sqlite", "history and bookmarks");
        WriteFile(Profile() / "cookies.sqlite", "cookies");
    }

    // True once the control has the focus.
    bool FocusComesTo(const std::string& name) {
        return driver::WaitFor([&] { return program->Focus() == name; });
    }

    // The window's thread has handled a message sent now: whatever the end
    // of a run does at once after unlocking the page (a box) has happened.
    bool WindowCaughtUp() {
        DWORD_PTR result = 0;
        return SendMessageTimeoutW(program->window(), WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result) !=
               0;
    }

    // Waits until the operation has unlocked the pages again.
    bool Unlocked() {
        return driver::WaitFor([&] { return program->Enabled("PageControl"); }, 60000ms);
    }

    kit::TempFolder temp{"corvane-runs"};
};

TEST_F(WindowRuns, BackupOverwriteAndRestoreWithAPassword) {
    WriteProfiles();
    const fs::path backup = temp / "profiles backup.cvn";

    program->Click("CookiesCheckBox"); // left out of the backup
    program->Click("BackupPasswordCheckBox");
    program->SetText("BackupPasswordEdit1", u"s3cret pass");
    program->SetText("BackupPasswordEdit2", u"s3cret pass");
    program->SetText("BackupFileEdit", backup.u16string());
    program->ClickLater("BackupButton");

    // The result is told while the page is still locked: the password boxes
    // are off but keep their text, and the close guard refuses silently.
    const driver::Box done = program->WaitForBox(u"Information", 60000ms);
    ASSERT_TRUE(done);
    EXPECT_EQ(done.text, texts::kBackupDone);
    EXPECT_EQ(done.ButtonText(IDOK), texts::kOkButton);
    EXPECT_FALSE(program->Enabled("PageControl"));
    EXPECT_FALSE(program->Enabled("BackupPasswordCheckBox"));
    EXPECT_FALSE(program->Enabled("BackupPasswordEdit1"));
    EXPECT_EQ(program->Text("BackupPasswordEdit1"), u"s3cret pass");
    EXPECT_EQ(program->Text("BackupLabel"), texts::kDone);
    program->CloseLater();
    SendMessageW(program->window(), WM_NULL, 0, 0);
    EXPECT_TRUE(program->Running());
    EXPECT_EQ(program->OpenBox().window, done.window);
    done.Press(IDOK);
    ASSERT_TRUE(Unlocked());
    // Unlocked: the ticked check box brings its boxes back, text and all.
    EXPECT_TRUE(program->Enabled("BackupPasswordEdit1"));
    EXPECT_TRUE(program->Enabled("BackupPasswordEdit2"));
    EXPECT_EQ(program->Text("BackupPasswordEdit2"), u"s3cret pass");
    ASSERT_TRUE(fs::exists(backup));
    const auto firstSize = fs::file_size(backup);

    // Again over the same file: asked first, then written whole. The change
    // is bytes that do not compress, far more than the 16-byte blocks of the
    // encryption and the run-to-run play of the packed headers, so that the
    // size must change.
    const std::string morePlaces = "more history and bookmarks" + Noise(1024);
    WriteFile(Profile() / "places.sqlite", morePlaces);
    program->ClickLater("BackupButton");
    Answer(u"Confirm",
           u"The output file \"" + backup.u16string() + u"\" exists, do you want to overwrite it?",
           IDYES);
    Answer(u"Information", texts::kBackupDone, IDOK);
    ASSERT_TRUE(Unlocked());
    EXPECT_NE(fs::file_size(backup), firstSize);
    // After the result box, the keyboard is back on the button that started the run.
    EXPECT_TRUE(FocusComesTo("BackupButton"));

    // The profiles change; the restore brings the backup's state back.
    WriteFile(Profile() / "prefs.js", "changed");
    WriteFile(Profile() / "places.sqlite", "changed");
    const kit::FileTree changed = kit::Snapshot(places.profiles());
    program->ShowPage(1);
    program->SetText("RestoreFileEdit", backup.u16string());
    program->Click("RestorePasswordCheckBox");
    program->SetText("RestorePasswordEdit", u"s3cret pass");
    program->ClickLater("RestoreButton");
    Answer(u"Information", texts::kRestoreDone, IDOK);
    ASSERT_TRUE(Unlocked());
    EXPECT_EQ(program->Text("RestoreLabel"), texts::kDone);
    EXPECT_TRUE(FocusComesTo("RestoreButton"));
    EXPECT_EQ(Contents(Profile() / "prefs.js"), "user_pref(\"a\", 1);");
    EXPECT_EQ(Contents(Profile() / "places.sqlite"), morePlaces);
    EXPECT_EQ(program->Text("RestorePasswordEdit"), u"s3cret pass");

    // A refusal: a file that is not there. Nothing changes.
    const kit::FileTree restored = kit::Snapshot(places.profiles());
    const fs::path missing = temp / "missing.cvn";
    program->SetText("RestoreFileEdit", missing.u16string());
    program->ClickLater("RestoreButton");
    const driver::Box refusal = program->WaitForBox(u"Information");
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal.text, u"The file \"" + missing.u16string() + u"\" not exists.");
    EXPECT_EQ(refusal.ButtonText(IDOK), texts::kNoButton);
    refusal.Press(IDOK);
    ASSERT_TRUE(Unlocked());
    EXPECT_EQ(kit::Difference(restored, kit::Snapshot(places.profiles())), "");
    EXPECT_NE(kit::Difference(changed, restored), "");
}

// Enough data to keep 7-Zip busy for a while.
void WriteBigProfile(const fs::path& profile) {
    WriteFile(profile / "big.sqlite", Noise(32 << 20));
}

TEST_F(WindowRuns, AStoppedBackupKeepsTheOldFile) {
    WriteProfiles();
    WriteBigProfile(Profile());
    const fs::path backup = temp / "old.cvn";
    WriteFile(backup, "the earlier backup");
    program->SetText("BackupFileEdit", backup.u16string());

    const auto startBackup = [&] {
        program->ClickLater("BackupButton");
        Answer(u"Confirm",
               u"The output file \"" + backup.u16string() +
                   u"\" exists, do you want to overwrite it?",
               IDYES);
        // Under way once 7-Zip tells its first percent.
        const HWND bar = program->Control("BackupProgressBar");
        ASSERT_TRUE(
            driver::WaitFor([&] { return SendMessageW(bar, PBM_GETPOS, 0, 0) > 0; }, 30000ms));
        EXPECT_EQ(program->Text("BackupLabel"), texts::kBackingUp);
    };
    const std::u16string question = texts::kStopBackupQuestion;

    // Escape, answered Yes: stopped, said so, and no box; the window stays.
    startBackup();
    program->PressKey(VK_ESCAPE);
    Answer(u"Confirm", question, IDYES);
    const auto answered = std::chrono::steady_clock::now();
    ASSERT_TRUE(Unlocked());
    std::cout << "Yes to an unlocked window: "
              << std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - answered)
                     .count()
              << " ms\n";
    EXPECT_EQ(program->Text("BackupLabel"), texts::kStopped);
    EXPECT_TRUE(FocusComesTo("BackupButton"));
    ASSERT_TRUE(WindowCaughtUp());
    EXPECT_FALSE(program->OpenBox()) << Narrow(program->OpenBox().text);
    EXPECT_EQ(Contents(backup), "the earlier backup");

    // The close button, answered No: the run goes on. Then Yes: stopped,
    // and the window closes.
    startBackup();
    program->CloseLater();
    Answer(u"Confirm", question, IDNO);
    const HWND bar = program->Control("BackupProgressBar");
    const LRESULT answeredAt = SendMessageW(bar, PBM_GETPOS, 0, 0);
    // The run goes on: 7-Zip tells a further percent.
    EXPECT_TRUE(
        driver::WaitFor([&] { return SendMessageW(bar, PBM_GETPOS, 0, 0) > answeredAt; }, 30000ms));
    EXPECT_FALSE(program->Enabled("PageControl"));
    EXPECT_TRUE(program->Running());
    program->CloseLater();
    Answer(u"Confirm", question, IDYES);
    EXPECT_TRUE(program->WaitForExit(30000ms));
    EXPECT_EQ(Contents(backup), "the earlier backup");
    // Nothing of the stopped runs is left beside the old file.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(temp.path()))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"old.cvn"});
}

} // namespace

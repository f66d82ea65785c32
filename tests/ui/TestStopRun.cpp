// Stopping a backup or a restore from the window while 7-Zip works: the
// close button and Escape ask, Yes stops the run and nothing is lost, No
// lets it go on. The real window offscreen, the real 7-Zip, data big
// enough to still be running when the question comes.

#include "BackupForms.h"
#include "ChildRun.h"
#include "FileTree.h"
#include "MessageBox.h"
#include "Sandbox.h"
#include "flows/Texts.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <functional>
#include <memory>
#include <random>

namespace fs = std::filesystem;

namespace {

// Written out here instead of taken from flows/Texts.h, so a change of wording fails these tests.
// The answerer in init also relies on both questions beginning with "Stop".
const QString kStopBackup =
    QStringLiteral("Stop the backup? Your existing backup file stays as it was.");
const QString kStopRestore =
    QStringLiteral("Stop the restore? Your Firefox profiles stay as they were.");

// Random bytes barely compress, so 7-Zip has to work through the full size, and the fixed seed
// gives the same file on each run. Only whole 8-byte steps are filled: with 20 bytes, values land
// at 0 and 8 and the last four bytes stay zero.
void WriteNoise(const fs::path& file, std::size_t bytes) {
    std::mt19937_64 random(42);
    std::string noise(bytes, '\0');
    for (std::size_t i = 0; i + 8 <= bytes; i += 8) {
        const std::uint64_t value = random();
        std::memcpy(&noise[i], &value, 8);
    }
    kit::WriteFile(file, noise);
}

// 7-Zip has begun to write the new backup inside its private folder.
bool BackupBeingWritten(const fs::path& folder) {
    // With an error code, a folder that can't be opened gives an empty loop instead of an
    // exception, so the poll takes it as "not yet" and tries again.
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored))
        if (entry.path().filename().string().rfind(".corvane-", 0) == 0 &&
            fs::exists(entry.path() / "backup.cvn", ignored))
            return true;
    return false;
}

// rfind from position 0 can match only at the start of the name, so a prefix found further in does
// not count. A folder that doesn't exist gives false.
bool HasEntryStartingWith(const fs::path& folder, const std::string& prefix) {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            return true;
    return false;
}

} // namespace

class TestStopRun : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void closeDuringABackupStopsItAndKeepsTheOldFile();
    void escapeDuringTheRestoreStagingChangesNothing();
    void closeAnsweredNoLetsTheRunFinish();

private:
    template <typename T> T* control(const char* name) {
        return form->findChild<T*>(QString::fromLatin1(name));
    }
    // Does `act` once, as soon as `ready` holds during the run.
    void whenRunning(std::function<bool()> ready, std::function<void()> act) {
        // Owned by the form, so a poll whose condition never came true goes away with the window
        // in cleanup.
        auto* poll = new QTimer(form.get());
        // Both functions are copied into the lambda because the timer fires after whenRunning has
        // returned.
        connect(poll, &QTimer::timeout, poll, [poll, ready, act] {
            if (!ready())
                return;
            // Stopped before acting: the action brings up a question and may let events through,
            // and a second tick would then ask twice.
            poll->stop();
            act();
        });
        poll->start(2);
    }
    // The run happens inside the click, with the poll firing from its event handling. So
    // whenRunning has to be called before press, and the checks can follow straight after it.
    void press(const char* button) {
        QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton);
        QCoreApplication::processEvents(); // a close that waited for the run to wind down
    }

    std::unique_ptr<kit::Sandbox> sandbox;
    std::unique_ptr<TBackupForm> form;
    // Each box in the order shown, so the tests can check both which boxes came up and that no
    // others did.
    QList<ShownBox> boxes;
    // Read when the question appears, so a test may change it after init and before the press.
    BoxButton stopAnswer = BoxButton::Yes;
};

void TestStopRun::init() {
    sandbox = std::make_unique<kit::Sandbox>();
    fs::create_directories(sandbox->profiles / "abc.default");
    kit::WriteFile(sandbox->profiles / "profiles.ini", "[General]\n");
    // 48 << 20 is 50,331,648 bytes (48 MiB), enough work for a 2 ms poll to catch the run in
    // progress.
    WriteNoise(sandbox->profiles / "abc.default" / "big.bin", 48 << 20);
    boxes.clear();
    stopAnswer = BoxButton::Yes;
    SetMessageBoxAnswerer([this](const ShownBox& box) {
        boxes << box;
        // Of the Yes/No boxes only the stop question gets the test's answer. Others, such as the
        // overwrite prompt, get Yes so that the run can start.
        if (box.buttons == (BoxButton::Yes | BoxButton::No))
            return box.text.startsWith(QStringLiteral("Stop")) ? stopAnswer : BoxButton::Yes;
        return box.buttons.Has(BoxButton::OK) ? BoxButton::OK : BoxButton::No;
    });
    form = std::make_unique<TBackupForm>((sandbox->program / "corvane-tool").u16string());
    form->show();
}

void TestStopRun::cleanup() {
    // The window goes first, while the answerer and the folders it works with still exist. The
    // answerer is then cleared because it captured this test object.
    form.reset();
    SetMessageBoxAnswerer({});
    sandbox.reset();
}

void TestStopRun::closeDuringABackupStopsItAndKeepsTheOldFile() {
    const fs::path folder = sandbox->File("backups");
    fs::create_directories(folder);
    const fs::path backup = folder / "old.cvn";
    // The existing file brings up the overwrite prompt and gives known contents to compare after
    // the stop.
    kit::WriteFile(backup, "the earlier backup");
    control<QLineEdit>("BackupFileEdit")->setText(QString::fromStdU16String(backup.u16string()));

    whenRunning([&] { return BackupBeingWritten(folder); }, [&] { form->close(); });
    QElapsedTimer stopping;
    stopping.start();
    press("BackupButton");

    QCOMPARE(boxes.size(), 2); // the overwrite prompt, then the stop question
    QCOMPARE(boxes.last().text, kStopBackup);
    QCOMPARE(kit::Contents(backup), std::string("the earlier backup"));
    QVERIFY(!HasEntryStartingWith(folder, ".corvane-"));
    QCOMPARE(control<QLabel>("BackupLabel")->text(),
             QString::fromStdU16String(flows::texts::kStopped));
    QVERIFY(!form->isVisible()); // the close button: the window went once the run had stopped
    qInfo("from the press to a closed window: %lld ms", stopping.elapsed());
}

void TestStopRun::escapeDuringTheRestoreStagingChangesNothing() {
    // A stored (uncompressed) backup extracts slowly enough to be caught.
    const fs::path backup = sandbox->File("stored.cvn");
    const kit::ProgramRun made = kit::RunProgram(
        sandbox->Archiver(), {u"a", u"-t7z", u"-mx0", u"-r", u"--", backup.u16string(),
                              (sandbox->profiles / "*").u16string()});
    QCOMPARE(made.exitCode, 0);
    // Written after the archive was made, so the live profiles differ from it and a restore that
    // went through would show up against the snapshot.
    kit::WriteFile(sandbox->profiles / "abc.default" / "prefs.js", "changed since the backup");
    const kit::FileTree before = kit::Snapshot(sandbox->profiles);

    control<QTabWidget>("PageControl")->setCurrentIndex(1);
    control<QLineEdit>("RestoreFileEdit")->setText(QString::fromStdU16String(backup.u16string()));
    // The working folder sits beside the profiles, not inside them, so the snapshot can't see it
    // and its removal needs its own check below.
    const fs::path staging =
        sandbox->profiles.parent_path() / ".firefox.corvane-restore" / "staging";
    whenRunning([&] { return HasEntryStartingWith(staging, ""); },
                [&] { QTest::keyClick(form.get(), Qt::Key_Escape); });
    press("RestoreButton");

    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.last().text, kStopRestore);
    QCOMPARE(kit::Difference(before, kit::Snapshot(sandbox->profiles)), std::string());
    QVERIFY(!fs::exists(staging.parent_path()));
    QCOMPARE(control<QLabel>("RestoreLabel")->text(),
             QString::fromStdU16String(flows::texts::kStopped));
    QVERIFY(form->isVisible()); // Escape: the window stays
    // Qt sets this attribute on a widget that was itself disabled, so finding it clear shows that
    // the page was unlocked after the stop.
    QVERIFY(!control<QWidget>("PageControl")->testAttribute(Qt::WA_ForceDisabled));
}

void TestStopRun::closeAnsweredNoLetsTheRunFinish() {
    const fs::path backup = sandbox->File("new.cvn");
    control<QLineEdit>("BackupFileEdit")->setText(QString::fromStdU16String(backup.u16string()));
    stopAnswer = BoxButton::No;
    whenRunning([&] { return BackupBeingWritten(sandbox->root.path()); }, [&] { form->close(); });
    press("BackupButton");

    // The backup file is new, so there is no overwrite prompt: the stop question comes first and
    // the completion message second.
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes.first().text, kStopBackup);
    QCOMPARE(boxes.last().text, QStringLiteral("Create a Firefox backup completed successfully."));
    QVERIFY(fs::file_size(backup) > 0);
    // The refused close must not be carried out later, when the run ends.
    QVERIFY(form->isVisible());
}

QTEST_MAIN(TestStopRun)
#include "TestStopRun.moc"

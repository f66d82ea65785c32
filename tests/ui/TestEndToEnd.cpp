// One backup and one restore through the real window: the buttons pressed
// with the mouse, offscreen, with the real 7-Zip and the Firefox profiles
// fixture. The flows' tables run on the fake form (tests/flows/); this
// shows that the window wires them up and that its own child run works.

#include "BackupForms.h"
#include "EventLoopRunner.h"
#include "FileTree.h"
#include "MessageBox.h"
#include "Sandbox.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <memory>

namespace fs = std::filesystem;

class TestEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void backupAndRestoreThroughTheButtons();
    void childRunTakesMoreOutputThanAPipeHolds();

private:
    template <typename T> T* control(const char* name) {
        auto* widget = form->findChild<T*>(QString::fromLatin1(name));
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }
    QStringList boxTexts() const {
        QStringList texts;
        for (const ShownBox& box : boxes)
            texts << box.text;
        return texts;
    }
    // Every control that an operation locks is enabled again, with no
    // hourglass and no progress bar left.
    bool unlocked() {
        for (const char* name :
             {"PageControl", "BackupFileEdit", "BackupFileButton", "BackupPasswordCheckBox",
              "RestoreFileEdit", "RestoreFileButton", "RestorePasswordCheckBox"})
            if (control<QWidget>(name)->testAttribute(Qt::WA_ForceDisabled))
                return false;
        return !QGuiApplication::overrideCursor() &&
               control<QProgressBar>("BackupProgressBar")->isHidden() &&
               control<QProgressBar>("RestoreProgressBar")->isHidden();
    }

    std::unique_ptr<kit::Sandbox> sandbox;
    std::unique_ptr<TBackupForm> form;
    QList<ShownBox> boxes;
};

void TestEndToEnd::init() {
    sandbox = std::make_unique<kit::Sandbox>(); // HOME is its home from here on
    QVERIFY(sandbox->UnpackFixture());
    boxes.clear();
    SetMessageBoxAnswerer([this](const ShownBox& box) {
        boxes.append(box);
        return box.buttons.Has(BoxButton::OK) ? BoxButton::OK : BoxButton::No;
    });
    form = std::make_unique<TBackupForm>((sandbox->program / "corvane-tool").u16string());
    QCOMPARE(form->ProfilesPath(), sandbox->ProfilesText());
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
}

void TestEndToEnd::cleanup() {
    form.reset();
    SetMessageBoxAnswerer({});
    sandbox.reset();
}

void TestEndToEnd::backupAndRestoreThroughTheButtons() {
    const kit::FileTree original = kit::Snapshot(sandbox->profiles);
    const fs::path backup = sandbox->File("profiles.cvn");

    control<QLineEdit>("BackupFileEdit")->setText(QString::fromStdU16String(backup.u16string()));
    QTest::mouseClick(control<QCheckBox>("CookiesCheckBox"), Qt::LeftButton);
    QTest::mouseClick(control<QPushButton>("BackupButton"), Qt::LeftButton);
    QCOMPARE(boxTexts(), QStringList{"Create a Firefox backup completed successfully."});
    QVERIFY(unlocked());
    const auto entries = kit::ArchiveEntries(sandbox->Archiver(), backup);
    QVERIFY(!entries.contains(fs::path("ylojbzti.default-esr") / "cookies.sqlite"));
    QVERIFY(entries.contains(fs::path("ylojbzti.default-esr") / "prefs.js"));

    // Changed since, then restored from the backup.
    kit::WriteFile(sandbox->profiles / "profiles.ini", "changed");
    fs::remove(sandbox->profiles / "ylojbzti.default-esr" / "prefs.js");
    boxes.clear();
    control<QTabWidget>("PageControl")->setCurrentIndex(1);
    control<QLineEdit>("RestoreFileEdit")->setText(QString::fromStdU16String(backup.u16string()));
    QTest::mouseClick(control<QPushButton>("RestoreButton"), Qt::LeftButton);
    QCOMPARE(boxTexts(), QStringList{"Restore the Firefox backup completed successfully."});
    QCOMPARE(control<QLabel>("RestoreLabel")->text(), QStringLiteral("Done."));
    QVERIFY(unlocked());

    const kit::FileTree restored = kit::Snapshot(sandbox->profiles);
    // The stored sessions went in as copies without the session cookies.
    const auto isSession = [](const fs::path& entry) {
        return entry.parent_path().filename() == "sessionstore-backups" ||
               entry.filename().string().starts_with("sessionstore.");
    };
    for (const fs::path& entry : entries) {
        QVERIFY2(restored.contains(entry), kit::Printable(entry).c_str());
        if (!isSession(entry))
            QVERIFY2(restored.at(entry) == original.at(entry), kit::Printable(entry).c_str());
    }
}

// The window's own wait: both streams drained while the child writes far
// more than a pipe holds, or the child would block and the wait never end.
void TestEndToEnd::childRunTakesMoreOutputThanAPipeHolds() {
    qputenv("CORVANE_STANDIN_OUTPUT", "1048576"); // a megabyte on each stream
    const platform::ChildProcess child{
        (kit::BuiltProgramFolder() / "standin-archiver").u16string(), {}, "ignored input\n"};
    std::size_t received = 0;
    ui::qt::EventLoopRunner runner;
    const platform::ChildOutcome outcome =
        runner.RunChild(child, [&](std::string_view bytes) { received += bytes.size(); });
    qunsetenv("CORVANE_STANDIN_OUTPUT");
    QVERIFY(outcome.started);
    QVERIFY(outcome.exitedNormally);
    QCOMPARE(outcome.exitCode, 0);
    QVERIFY2(received >= 2 * 1048576, qPrintable(QString::number(received)));
}

QTEST_MAIN(TestEndToEnd)
#include "TestEndToEnd.moc"

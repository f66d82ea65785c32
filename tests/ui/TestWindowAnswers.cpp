// The window answers at every phase of a backup or a restore: while each
// piece of file work is held at its start, or the swap half-way (so the
// phase is under way whatever the machine's speed), Escape brings up the stop question. Yes
// leaves everything as it was and says so; No lets the run finish. Either
// way the focus ends on the button that started the run. The real window,
// the real 7-Zip, the Firefox profiles fixture.

#include "BackupForms.h"
#include "ChildRun.h"
#include "FileTree.h"
#include "MessageBox.h"
#include "Sandbox.h"
#include "flows/Texts.h"
#include "platform/WorkThread.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <memory>

namespace fs = std::filesystem;
namespace texts = flows::texts;

namespace {

QString Q(std::u16string_view text) {
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

} // namespace

class TestWindowAnswers : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void stopQuestionAtEveryPhase_data();
    void stopQuestionAtEveryPhase();

private:
    template <typename T> T* control(const char* name) {
        return form->findChild<T*>(QString::fromLatin1(name));
    }

    std::unique_ptr<kit::Sandbox> sandbox;
    std::unique_ptr<TBackupForm> form;
    QList<ShownBox> boxes;
    BoxButton stopAnswer = BoxButton::Yes;
};

void TestWindowAnswers::init() {
    sandbox = std::make_unique<kit::Sandbox>();
    QVERIFY(sandbox->UnpackFixture());
    boxes.clear();
    SetMessageBoxAnswerer([this](const ShownBox& box) {
        boxes << box;
        if (box.text.startsWith(QStringLiteral("Stop"))) {
            // Let the held work go on once the answer has been acted on.
            QTimer::singleShot(0, [] { platform::WorkHold::Release(); });
            return stopAnswer;
        }
        if (box.buttons == (BoxButton::Yes | BoxButton::No))
            return BoxButton::Yes;
        return box.buttons.Has(BoxButton::OK) ? BoxButton::OK : BoxButton::No;
    });
    form = std::make_unique<TBackupForm>((sandbox->program / "corvane-tool").u16string());
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    form->activateWindow(); // with no window manager on the X server, the test gives the focus
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
}

void TestWindowAnswers::cleanup() {
    platform::WorkHold::Release();
    form.reset();
    SetMessageBoxAnswerer({});
    sandbox.reset();
}

void TestWindowAnswers::stopQuestionAtEveryPhase_data() {
    QTest::addColumn<bool>("restore");
    QTest::addColumn<int>("work");    // which piece of file work is held
    QTest::addColumn<bool>("midWay"); // once some of it is done, not at its start
    QTest::addColumn<bool>("yes");
    const struct {
        const char* phase;
        bool restore;
        int work;
        bool midWay;
    } phases[] = {
        {"copying the bookmarks without the history", false, 1, false},
        {"reading the backup's listing", true, 1, false},
        {"checking the backup's files", true, 2, false},
        {"replacing the profiles", true, 3, false},
        {"half-way through replacing the profiles", true, 3, true},
    };
    for (const auto& phase : phases) {
        QTest::addRow("%s, Yes", phase.phase)
            << phase.restore << phase.work << phase.midWay << true;
        QTest::addRow("%s, No", phase.phase)
            << phase.restore << phase.work << phase.midWay << false;
    }
}

void TestWindowAnswers::stopQuestionAtEveryPhase() {
    QFETCH(bool, restore);
    QFETCH(int, work);
    QFETCH(bool, midWay);
    QFETCH(bool, yes);
    stopAnswer = yes ? BoxButton::Yes : BoxButton::No;

    const fs::path backup = sandbox->File("profiles.cvn");
    if (restore) {
        const kit::ProgramRun made =
            kit::RunProgram(sandbox->Archiver(), {u"a", u"-t7z", u"-r", u"--", backup.u16string(),
                                                  (sandbox->profiles / "*").u16string()});
        QCOMPARE(made.exitCode, 0);
        kit::WriteFile(sandbox->profiles / "profiles.ini", "changed since the backup");
        control<QTabWidget>("PageControl")->setCurrentIndex(1);
        control<QLineEdit>("RestoreFileEdit")->setText(Q(backup.u16string()));
    } else {
        control<QCheckBox>("BrowsingHistoryCheckBox")->setChecked(false);
        control<QLineEdit>("BackupFileEdit")->setText(Q(backup.u16string()));
    }
    const kit::FileTree before = kit::Snapshot(sandbox->root.path());

    platform::WorkHold::HoldAt(work, midWay);
    const fs::path profiles = sandbox->profiles;
    const fs::path undo =
        profiles.parent_path() / ("." + profiles.filename().string() + ".corvane-restore") / "undo";
    bool someMoved = false;
    auto* poll = new QTimer(form.get());
    connect(poll, &QTimer::timeout, poll, [&] {
        if (!platform::WorkHold::Held())
            return;
        poll->stop();
        std::error_code none;
        someMoved = !fs::is_empty(undo, none) && !none;
        QTest::keyClick(form.get(), Qt::Key_Escape);
    });
    poll->start(5);
    QTest::mouseClick(control<QPushButton>(restore ? "RestoreButton" : "BackupButton"),
                      Qt::LeftButton);

    // The window answered while the phase was held.
    QVERIFY(!boxes.isEmpty());
    QCOMPARE(someMoved, midWay);
    QCOMPARE(boxes.first().text,
             Q(restore ? texts::kStopRestoreQuestion : texts::kStopBackupQuestion));
    const QString label = control<QLabel>(restore ? "RestoreLabel" : "BackupLabel")->text();
    if (yes) {
        QCOMPARE(boxes.size(), 1); // stopped: no box but the question
        QCOMPARE(label, Q(texts::kStopped));
        QCOMPARE(kit::Difference(before, kit::Snapshot(sandbox->root.path())), std::string());
    } else {
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes.last().text, Q(restore ? texts::kRestoreDone : texts::kBackupDone));
        QCOMPARE(label, Q(texts::kDone));
        if (restore) {
            QVERIFY(kit::Contents(sandbox->profiles / "profiles.ini") !=
                    std::string("changed since the backup"));
        } else {
            QVERIFY(fs::file_size(backup) > 0);
        }
    }
    QVERIFY(!control<QWidget>("PageControl")->testAttribute(Qt::WA_ForceDisabled));
    // Stopped or done, the keyboard is back on the button that started the run.
    QCOMPARE(QApplication::focusWidget(),
             control<QWidget>(restore ? "RestoreButton" : "BackupButton"));
}

QTEST_MAIN(TestWindowAnswers)
#include "TestWindowAnswers.moc"

// The window's keyboard and how a locked page looks: Enter presses the
// focused push button, Escape does nothing while no run is under way, and
// the progress of a run stays readable while its page is locked.

#include "BackupForms.h"
#include "FileDialog.h"
#include "MessageBox.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <memory>

class TestWindowKeys : public QObject {
    Q_OBJECT

private slots:
    void init() {
        boxes = 0;
        dialogs = 0;
        // Both answerers count and reply at once, so no real box or file dialog waits for a user.
        SetMessageBoxAnswerer([this](const ShownBox&) {
            ++boxes;
            return BoxButton::OK;
        });
        FileDialog::SetAnswerer([this](FileDialog::Mode, const QString&) {
            ++dialogs;
            // An empty optional means no file was chosen, so the button press ends once the dialog
            // has been counted.
            return std::optional<QString>();
        });
        form = std::make_unique<TBackupForm>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    void cleanup() {
        // The window is destroyed before the answerers are cleared, so it never outlives the
        // replies it depends on.
        form.reset();
        SetMessageBoxAnswerer({});
        FileDialog::SetAnswerer({});
    }

    void enterPressesTheFocusedButton_data() {
        QTest::addColumn<int>("key");
        // Qt reports the main Enter key as Key_Return and the keypad one as Key_Enter, so each
        // needs its own row.
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    }
    void enterPressesTheFocusedButton() {
        QFETCH(int, key);
        auto* save = form->findChild<QPushButton*>(QStringLiteral("BackupFileButton"));
        save->setFocus();
        // A real keypad press carries KeypadModifier, so the second row sends it too.
        QTest::keyClick(save, Qt::Key(key),
                        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QCOMPARE(dialogs, 1);
    }

    void escapeWithoutARunDoesNothing() {
        QTest::keyClick(form.get(), Qt::Key_Escape);
        QCOMPARE(boxes, 0);
        QVERIFY(form->isVisible());
    }

    void progressStaysReadableWhileLocked() {
        form->SetEnabled("PageControl", false);
        // Compares the label's text colour in the disabled and active groups. Equal colours mean
        // that locking the page does not grey out the progress text.
        for (const char* name : {"BackupLabel", "RestoreLabel"}) {
            const QPalette palette = form->findChild<QLabel*>(QString::fromLatin1(name))->palette();
            QCOMPARE(palette.color(QPalette::Disabled, QPalette::WindowText),
                     palette.color(QPalette::Active, QPalette::WindowText));
        }
        form->SetEnabled("PageControl", true);
    }

private:
    std::unique_ptr<TBackupForm> form;
    int boxes = 0;
    int dialogs = 0;
};

QTEST_MAIN(TestWindowKeys)
#include "TestWindowKeys.moc"

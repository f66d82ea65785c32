// The real message box and file dialog, driven as a user would: every other
// window test answers them through their seams. A box closed by Escape or by
// its close button must give the answer that changes nothing (never Yes),
// and a backup name typed without extension gets `.cvn`.

#include "FileDialog.h"
#include "MessageBox.h"
#include "TempFolder.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

// Lets QTest keep a BoxButton in a data column and QFETCH read it back.
Q_DECLARE_METATYPE(BoxButton)

namespace {

// Acts on the next modal dialog once it is shown, as long as it lives.
// Should the action leave the dialog open, it is rejected after a while, so
// that a fault fails the test rather than hanging it.
class DialogHand {
public:
    // Must be built before the dialog opens. The call that opens the dialog blocks the test
    // function, so the timer has to fire from within the dialog's own event loop.
    explicit DialogHand(std::function<void(QDialog*)> act) {
        QObject::connect(&poll_, &QTimer::timeout, [this, act = std::move(act)] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // Not there yet: the timer keeps running and looks again 10 ms later.
            if (!dialog || !dialog->isVisible())
                return;
            // Stopped before the action, which may itself process events. A later tick would
            // otherwise act a second time.
            poll_.stop();
            act(dialog);
            // With the dialog as context, the shot is dropped if the dialog is destroyed within
            // the three seconds, so the pointer is not used after that.
            QTimer::singleShot(3000, dialog, [dialog] {
                if (dialog->isVisible())
                    dialog->done(QDialog::Rejected);
            });
        });
        poll_.start(10);
    }

private:
    QTimer poll_;
};

enum class Gesture { Escape, CloseButton, ClickOK, ClickYes, ClickNo };

// The ampersand marks the shortcut letter and is part of what text() returns, so it must be part
// of the comparison too. Only the three click gestures get here; the other two are handled before
// the buttons are searched.
QString CaptionOf(Gesture gesture) {
    switch (gesture) {
    case Gesture::ClickOK:
        return QStringLiteral("OK");
    case Gesture::ClickYes:
        return QStringLiteral("&Yes");
    default:
        return QStringLiteral("&No");
    }
}

} // namespace

Q_DECLARE_METATYPE(Gesture)

class TestRealDialogs : public QObject {
    Q_OBJECT

private slots:
    void boxAnswersAsTheUserMeant_data() {
        QTest::addColumn<unsigned>("buttons");
        QTest::addColumn<Gesture>("gesture");
        QTest::addColumn<BoxButton>("answer");
        const unsigned ok = unsigned(BoxButton::OK);
        const unsigned no = unsigned(BoxButton::No);
        // A bit mask: the question box offers both buttons. The column is unsigned because one
        // BoxButton value names a single button.
        const unsigned yesNo = unsigned(BoxButton::Yes) | no;
        QTest::newRow("OK box, OK") << ok << Gesture::ClickOK << BoxButton::OK;
        // With OK as the only button, closing the box in any way counts as OK. It is the question
        // box below that must turn Escape into No.
        QTest::newRow("OK box, Escape") << ok << Gesture::Escape << BoxButton::OK;
        QTest::newRow("OK box, close button") << ok << Gesture::CloseButton << BoxButton::OK;
        QTest::newRow("refusal, No") << no << Gesture::ClickNo << BoxButton::No;
        QTest::newRow("refusal, Escape") << no << Gesture::Escape << BoxButton::No;
        QTest::newRow("refusal, close button") << no << Gesture::CloseButton << BoxButton::No;
        QTest::newRow("question, Yes") << yesNo << Gesture::ClickYes << BoxButton::Yes;
        QTest::newRow("question, No") << yesNo << Gesture::ClickNo << BoxButton::No;
        QTest::newRow("question, Escape") << yesNo << Gesture::Escape << BoxButton::No;
        QTest::newRow("question, close button") << yesNo << Gesture::CloseButton << BoxButton::No;
    }
    void boxAnswersAsTheUserMeant() {
        QFETCH(unsigned, buttons);
        QFETCH(Gesture, gesture);
        QFETCH(BoxButton, answer);

        // Shows that a message box really appeared and was acted on. Without it, an answer given
        // with no box on screen could pass.
        bool acted = false;
        const DialogHand hand([&](QDialog* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            if (!box)
                return;
            acted = true;
            if (gesture == Gesture::Escape) {
                QTest::keyClick(box, Qt::Key_Escape);
            } else if (gesture == Gesture::CloseButton) {
                box->close(); // what the window manager's close button sends
            } else {
                // If no caption matches, nothing is clicked and the box stays open until the hand
                // rejects it after three seconds.
                for (QAbstractButton* button : box->buttons())
                    if (button->text() == CaptionOf(gesture))
                        QTest::mouseClick(button, Qt::LeftButton);
            }
        });
        // Blocks until the hand has closed the box. The cast turns the row's mask, for example Yes
        // and No together, back into a set of buttons.
        const BoxButton given = ShowMessageBox(BoxKind::Confirmation, QStringLiteral("Go on?"),
                                               BoxButtons(static_cast<BoxButton>(buttons)));
        QVERIFY(acted);
        QCOMPARE(given, answer);
    }

    void saveDialogAddsTheExtension_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("no extension") << "profiles"
                                      << "profiles.cvn";
        QTest::newRow("with extension") << "profiles.cvn"
                                        << "profiles.cvn";
    }
    void saveDialogAddsTheExtension() {
        QFETCH(QString, typed);
        QFETCH(QString, chosen);
        const kit::TempFolder folder;
        // No such file is created. The path gives the dialog its starting folder, which the bare
        // typed name is then resolved against.
        const QString offered = QString::fromStdString((folder / "earlier.cvn").string());

        FileDialog dialog(FileDialog::Mode::Save);
        dialog.FileName = offered;
        bool typedIn = false;
        const DialogHand hand([&](QDialog* shown) {
            // The object name that Qt's own file dialog gives its name field. A native dialog
            // would have no such child, and the test would then fail on typedIn.
            auto* edit = shown->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!qobject_cast<QFileDialog*>(shown) || !edit)
                return;
            typedIn = true;
            // The field starts with the offered name, which would otherwise mix with the typed
            // one.
            edit->clear();
            QTest::keyClicks(edit, typed);
            QTest::keyClick(edit, Qt::Key_Return);
        });
        QVERIFY(dialog.Execute(nullptr));
        QVERIFY(typedIn);
        // A full path in the offered folder. The second row shows that an extension already typed
        // is not added again.
        QCOMPARE(dialog.FileName, QString::fromStdString((folder / chosen.toStdString()).string()));
    }

    void escapeCancelsTheSaveDialog() {
        FileDialog dialog(FileDialog::Mode::Save);
        dialog.FileName = QStringLiteral("/nowhere/earlier.cvn");
        const DialogHand hand([](QDialog* shown) { QTest::keyClick(shown, Qt::Key_Escape); });
        QVERIFY(!dialog.Execute(nullptr));
        // A cancelled dialog leaves FileName as it was, so the caller's earlier choice survives.
        QCOMPARE(dialog.FileName, QStringLiteral("/nowhere/earlier.cvn"));
    }
};

QTEST_MAIN(TestRealDialogs)
#include "TestRealDialogs.moc"

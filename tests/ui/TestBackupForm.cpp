// The window itself: its start state, its layout, and its small behaviours
// (password check boxes, file dialogs, close guard, licence text, home page).

#include "BackupForms.h"
#include "ErrorBoundary.h"
#include "MessageBox.h"
#include "flows/FormFlows.h"
#include "flows/Texts.h"
#include "ui/Layout.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <stdexcept>
#include <unistd.h>

// Drives a real TBackupForm through its widgets, looked up by object name, and compares what the
// window then shows. Qt Test calls init() and cleanup() around each test function and again for
// each row that a matching _data slot supplies, so a test starts with a new window, home folder
// and program folder. Message boxes and file dialogs are answered by callbacks instead of a
// person; init() installs one that records boxes in a list, and a test may put its own in place.
// Helpers stay outside the private slots, because Qt Test would run a slot without parameters
// there as a test.
class TestBackupForm : public QObject {
    Q_OBJECT

public slots:
    // homepageLink() hands this slot to QDesktopServices by its name as a string, so renaming it
    // or changing its single QUrl parameter breaks the link test at run time, not when compiling.
    void openUrl(const QUrl& url) { openedUrls.append(url); }

private slots:
    void init();
    void cleanup();

    void startState();
    void windowFrameAndScale();
    void backupItemsCarryTheirKinds();
    void tabOrder_data();
    void tabOrder();
    void passwordCheckBoxByUser_data();
    void passwordCheckBoxByUser();
    void passwordCheckBoxAroundAnOperation_data();
    void passwordCheckBoxAroundAnOperation();
    void fileDialogsRememberTheirChoice();
    void closeGuard();
    void licenceText();
    void unreadableLicenceIsReportedAndTriedAgain();
    void homepageLink();
    void escapedErrorBecomesAnErrorBox();
    void screenReaderNames();
    void longProgressTextShowsItsStartAndEnd();

private:
    // Looks the widget up by object name and by type, so a control of that name but another class
    // counts as absent. A miss ends the whole test program through qFatal, which is why callers
    // use the result without a null check.
    template <typename T> T* control(const char* name) {
        auto* widget = form->findChild<T*>(QString::fromLatin1(name));
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }
    // Gives a path inside this test's program folder. Nothing is created there; a test that needs
    // the file writes it itself.
    QString programFile(const char* name) const {
        return programDir->filePath(QString::fromLatin1(name));
    }
    void visitAboutPage();

    // Both folders are declared before the form, so they are destroyed after it and still exist
    // for as long as the window does. Replacing the pointer in init() deletes the previous test's
    // folder.
    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<QTemporaryDir> programDir;
    std::unique_ptr<TBackupForm> form;
    QList<ShownBox> boxes;
    QList<QUrl> openedUrls;
};

namespace {
// Takes the Active colour group explicitly, so the expected colour does not depend on which window
// is active at the moment.
QColor SystemColour(QPalette::ColorRole role) {
    return QApplication::palette().color(QPalette::Active, role);
}
// QWidget::palette() follows the widget's present state, so a disabled box yields the colour it
// has when disabled. That makes the comparison cover what is really painted behind the text.
QColor EditColour(const QLineEdit* edit) {
    return edit->palette().color(QPalette::Base);
}
// True unless the widget itself was disabled. isEnabled() would also be false when only a parent
// is disabled, which says nothing about what the password handlers did to the box.
bool OwnEnabled(const QWidget* widget) {
    return !widget->testAttribute(Qt::WA_ForceDisabled);
}
} // namespace

// The environment and the box answerer are in place before the form is built, because the form
// derives its profiles folder from HOME, and a box raised during construction would already be
// recorded.
void TestBackupForm::init() {
    home = std::make_unique<QTemporaryDir>();
    programDir = std::make_unique<QTemporaryDir>();
    qputenv("HOME", home->path().toUtf8());
    // By the XDG convention this variable takes precedence over $HOME/.config. Left set, it could
    // lead the form away from the temporary home that startState() expects.
    qunsetenv("XDG_CONFIG_HOME");
    boxes.clear();
    SetMessageBoxAnswerer([this](const ShownBox& box) {
        boxes.append(box);
        // The same answer goes to every box, even to one that offers only OK, as in
        // unreadableLicenceIsReportedAndTriedAgain().
        return BoxButton::No;
    });
    // No such program file exists; the path only tells the form its own folder, where the licence
    // tests later put license.txt.
    form = std::make_unique<TBackupForm>(programFile("corvane-tool").toStdU16String());
    form->show();
    QApplication::setActiveWindow(form.get());
    // QApplication::focusWidget() is null while no window of the program is active, so the focus
    // tests depend on this wait. If it fails, Qt Test does not run the test function.
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
}

// An answerer may hold references to locals of the test that has just returned, as in closeGuard()
// and fileDialogsRememberTheirChoice(). Both are therefore removed here; init() would replace only
// the one for message boxes.
void TestBackupForm::cleanup() {
    form.reset();
    SetMessageBoxAnswerer({});
    FileDialog::SetAnswerer({});
}

void TestBackupForm::startState() {
    QCOMPARE(form->windowTitle(), QStringLiteral("Corvane Tool"));
    // The application path is the folder of the name passed in, with a closing slash:
    // "/tmp/x/corvane-tool" gives "/tmp/x/".
    QCOMPARE(form->AppPath(), (programDir->path() + u'/').toStdU16String());
    QCOMPARE(form->ProfilesPath(),
             (home->path() + QStringLiteral("/.config/mozilla/firefox")).toStdU16String());

    auto* pages = control<QTabWidget>("PageControl");
    QCOMPARE(pages->currentIndex(), 0);
    QCOMPARE(pages->count(), 3);
    QCOMPARE(pages->tabText(0), QStringLiteral("Backup"));
    QCOMPARE(pages->tabText(1), QStringLiteral("Restore"));
    QCOMPARE(pages->tabText(2), QStringLiteral("About"));

    const auto items = control<QGroupBox>("BackupItemsGroupBox")->findChildren<QCheckBox*>();
    QCOMPARE(items.size(), 16);
    for (const QCheckBox* item : items)
        QVERIFY(item->isChecked() && item->isEnabled());

    for (const char* name : {"BackupPasswordCheckBox", "RestorePasswordCheckBox"})
        QVERIFY(!control<QCheckBox>(name)->isChecked());
    for (const char* name : {"BackupPasswordEdit1", "BackupPasswordEdit2", "RestorePasswordEdit"}) {
        auto* edit = control<QLineEdit>(name);
        QVERIFY(edit->text().isEmpty());
        QVERIFY(!edit->isEnabled());
        // A closed password box is greyed by giving its background the system's button colour. The
        // handlers must switch this colour together with the enabled state.
        QCOMPARE(EditColour(edit), SystemColour(QPalette::Button));
        QCOMPARE(edit->maxLength(), 16);
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
    }
    for (const char* name : {"BackupFileEdit", "RestoreFileEdit"}) {
        auto* edit = control<QLineEdit>(name);
        QVERIFY(edit->text().isEmpty() && edit->isEnabled());
        QVERIFY(edit->maxLength() >= 32767); // names of any length
    }
    // Until the first run, both progress texts say which folder a run would use.
    for (const char* name : {"BackupLabel", "RestoreLabel"})
        QCOMPARE(form->Text(name), u"Firefox profiles: " + form->ProfilesPath());
    QVERIFY(control<QLabel>("AboutStaticText")->text().isEmpty());
    for (const char* name :
         {"BackupFileButton", "BackupButton", "RestoreFileButton", "RestoreButton"}) {
        auto* button = control<QPushButton>(name);
        QVERIFY(button->isEnabled());
        QVERIFY(!button->isDefault() && !button->autoDefault()); // Enter presses none
    }
    // Gathered into one list, the captions are compared by position, so this list and the expected
    // one below must keep the same order.
    const QStringList captions{control<QLabel>("LogoLabel")->text(),
                               control<QLabel>("BackupHintLabel")->text(),
                               control<QLabel>("RestoreHintLabel")->text(),
                               control<QLabel>("AboutLabel1")->text(),
                               control<QGroupBox>("BackupFileGroupBox")->title(),
                               control<QGroupBox>("RestoreFileGroupBox")->title(),
                               control<QCheckBox>("BackupPasswordCheckBox")->text(),
                               control<QCheckBox>("RestorePasswordCheckBox")->text()};
    QCOMPARE(captions,
             (QStringList{"Corvane Tool", "Please close the Firefox before backup.",
                          "Please close the Firefox before restore.", "Program: Corvane Tool",
                          "Select a file for exported backup", "Select backup file to restore",
                          "Add a password for your backup", "Password for your backup"}));
}

void TestBackupForm::windowFrameAndScale() {
    const Qt::WindowFlags flags = form->windowFlags();
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    QCOMPARE(form->minimumSize(), form->maximumSize());

    // Everything comes out in proportion to the screen, from a 120-dpi design.
    const double factor = form->logicalDpiY() / 120.0;
    // Each of the four numbers is scaled and rounded on its own. At 96 dpi the factor is 0.8, so
    // (16, 72, 540, 550) becomes 12.8, 57.6, 432 and 440, rounded to (13, 58, 432, 440). Rounding
    // the far edges instead could differ by a pixel.
    const auto scaled = [factor](int x, int y, int w, int h) {
        return QRect(qRound(x * factor), qRound(y * factor), qRound(w * factor),
                     qRound(h * factor));
    };
    QCOMPARE(form->size(), scaled(0, 0, 574, 637).size());
    QCOMPARE(control<QWidget>("PageControl")->geometry(), scaled(16, 72, 540, 550));
    QCOMPARE(control<QWidget>("BackupFileEdit")->geometry(), scaled(16, 32, 380, 24));
    QCOMPARE(control<QWidget>("SavedPasswordsCheckBox")->geometry(), scaled(370, 126, 127, 17));
    // The home page link keeps its right edge when it fits its caption.
    QCOMPARE(control<QWidget>("HomepageLabel")->geometry().right() + 1, qRound(556 * factor));

    // The window is centred on the whole virtual desktop, which spans all screens that belong to
    // it. QRect::center() works in whole pixels, so odd sizes can shift the result slightly; hence
    // the small tolerance.
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    QVERIFY2(qAbs(form->geometry().center().x() - desktop.center().x()) <= 2,
             qPrintable(QStringLiteral("%1 in %2")
                            .arg(form->geometry().center().x())
                            .arg(desktop.center().x())));
}

// Checks one order from two sides: the list the flows read through BackupItems(), and the group
// box's own children. Both must match the same expected names, since the exclusion switches are
// built in that order.
void TestBackupForm::backupItemsCarryTheirKinds() {
    // In the order of creation, which decides the order of the exclusions.
    const QStringList expected{
        "BookmarkCheckBox",       "ExtensionsCheckBox",      "AddonsCheckBox",
        "BlocklistCheckBox",      "CookiesCheckBox",         "DownloadHistoryCheckBox",
        "FormHistoryCheckBox",    "mimeTypesCheckBox",       "SearchCheckBox",
        "PermissionsCheckBox",    "SessionStoreCheckBox",    "SavedPasswordsCheckBox",
        "AllPreferencesCheckBox", "BrowsingHistoryCheckBox", "LocalstoreCheckBox",
        "ParentLockCheckBox"};
    // What the flows read, in the group's order of children; each box
    // unticked shows the words the command line takes for its item.
    QStringList actual;
    flows::ExclusionSwitches everything;
    for (const flows::ItemCheckBox& item : form->BackupItems()) {
        QVERIFY(item.ticked);
        actual.append(QString::fromStdString(item.control));
        const firefox::BackupItem& kind = firefox::ItemOf(item.kind);
        auto* box = control<QCheckBox>(item.control.c_str());
        QCOMPARE(box->text(), QString::fromStdU16String(std::u16string(kind.name)));
        box->setChecked(false);
        // Patterns are appended in the order of BackupItems(). The comparison after the loop goes
        // element by element, so the right patterns in another order would fail too.
        everything.insert(everything.end(), kind.patterns.begin(), kind.patterns.end());
    }
    QCOMPARE(actual, expected);
    // All unticked, the window leaves out every item's patterns, item by item.
    QVERIFY(flows::BuildExclusionSwitches(*form) == everything);
    QStringList children;
    // children() lists direct children of any class in the order they were added, so the cast
    // picks out the check boxes. Calling raise() or lower() on a box would move it within this
    // list and change the order.
    for (QObject* child : control<QGroupBox>("BackupItemsGroupBox")->children()) {
        if (auto* item = qobject_cast<QCheckBox*>(child)) {
            children.append(item->objectName());
            QVERIFY(item->toolTip().isEmpty()); // the pattern is data, never shown
        }
    }
    QCOMPARE(children, expected);
}

void TestBackupForm::tabOrder_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("passwordTicked");
    QTest::addColumn<QStringList>("order");
    // The keyboard order of the items is not their order of creation: creation starts with
    // BookmarkCheckBox, the Tab key with AllPreferencesCheckBox. The two lists must be maintained
    // separately.
    const QStringList items{
        "AllPreferencesCheckBox",  "AddonsCheckBox",      "BookmarkCheckBox",
        "BlocklistCheckBox",       "CookiesCheckBox",     "DownloadHistoryCheckBox",
        "ExtensionsCheckBox",      "FormHistoryCheckBox", "LocalstoreCheckBox",
        "mimeTypesCheckBox",       "ParentLockCheckBox",  "PermissionsCheckBox",
        "BrowsingHistoryCheckBox", "SearchCheckBox",      "SessionStoreCheckBox",
        "SavedPasswordsCheckBox"};
    // With the password box unticked its two edits are disabled, and Tab passes over disabled
    // widgets, so they are missing from this row and present in the next.
    QTest::newRow("backup") << 0 << false
                            << QStringList{"BackupFileEdit", "BackupFileButton"} + items +
                                   QStringList{"BackupPasswordCheckBox", "BackupButton"};
    QTest::newRow("backup with password")
        << 0 << true
        << QStringList{"BackupFileEdit", "BackupFileButton"} + items +
               QStringList{"BackupPasswordCheckBox", "BackupPasswordEdit1", "BackupPasswordEdit2",
                           "BackupButton"};
    QTest::newRow("restore") << 1 << false
                             << QStringList{"RestoreFileEdit", "RestoreFileButton", "RestoreButton",
                                            "RestorePasswordCheckBox"};
    // On this page the password edit comes before its check box, the reverse of the Backup page.
    QTest::newRow("restore with password")
        << 1 << true
        << QStringList{"RestoreFileEdit", "RestoreFileButton", "RestoreButton",
                       "RestorePasswordEdit", "RestorePasswordCheckBox"};
}

void TestBackupForm::tabOrder() {
    QFETCH(int, page);
    QFETCH(bool, passwordTicked);
    QFETCH(QStringList, order);
    control<QTabWidget>("PageControl")->setCurrentIndex(page);
    // The box is ticked before the focus is placed, so the walk starts at the first expected name
    // even if ticking moves the focus.
    control<QCheckBox>(page == 0 ? "BackupPasswordCheckBox" : "RestorePasswordCheckBox")
        ->setChecked(passwordTicked);
    control<QWidget>(order.constFirst().toLatin1())->setFocus();
    QStringList visited{QApplication::focusWidget()->objectName()};
    // The starting widget is already in the list, so one Tab fewer than there are names is sent:
    // the four names of the "restore" row take three presses. The step from the last control back
    // to the first is not covered.
    for (qsizetype i = 1; i < order.size(); ++i) {
        // Each key goes to the widget that holds the focus now, so the walk follows the real chain
        // and not a precomputed one.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.append(QApplication::focusWidget()->objectName());
    }
    QCOMPARE(visited, order);
}

void TestBackupForm::passwordCheckBoxByUser_data() {
    QTest::addColumn<QString>("checkBox");
    // The first name in this list is also the box that must take the focus after a tick.
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("byKeyboard");
    const QStringList backup{"BackupPasswordEdit1", "BackupPasswordEdit2"};
    QTest::newRow("backup, mouse") << "BackupPasswordCheckBox" << backup << 0 << false;
    QTest::newRow("backup, space bar") << "BackupPasswordCheckBox" << backup << 0 << true;
    QTest::newRow("restore, mouse")
        << "RestorePasswordCheckBox" << QStringList{"RestorePasswordEdit"} << 1 << false;
    QTest::newRow("restore, space bar")
        << "RestorePasswordCheckBox" << QStringList{"RestorePasswordEdit"} << 1 << true;
}

void TestBackupForm::passwordCheckBoxByUser() {
    QFETCH(QString, checkBox);
    QFETCH(QStringList, edits);
    QFETCH(int, page);
    QFETCH(bool, byKeyboard);
    control<QTabWidget>("PageControl")->setCurrentIndex(page);
    auto* box = control<QCheckBox>(checkBox.toLatin1());
    // Sends real key or mouse events instead of calling setChecked(), so the handler runs as it
    // does for a user, with its focus change.
    const auto toggle = [&] {
        if (byKeyboard) {
            box->setFocus();
            QTest::keyClick(box, Qt::Key_Space);
        } else {
            QTest::mouseClick(box, Qt::LeftButton);
        }
    };

    toggle(); // tick: boxes open, in the window colour, focus in the first
    QCOMPARE(QApplication::focusWidget()->objectName(), edits.constFirst());
    for (const QString& name : edits) {
        auto* edit = control<QLineEdit>(name.toLatin1());
        QVERIFY(edit->isEnabled());
        QCOMPARE(EditColour(edit), SystemColour(QPalette::Base));
        QTest::keyClicks(edit, QStringLiteral("secret"));
    }

    // Ticking moved the focus into the first edit. Putting it back on the box gives the mouse and
    // keyboard rows the same starting point, and lets the check below show that unticking leaves
    // the focus alone.
    box->setFocus();
    toggle(); // untick: cleared, greyed, focus stays
    for (const QString& name : edits) {
        auto* edit = control<QLineEdit>(name.toLatin1());
        QVERIFY(!edit->isEnabled());
        QVERIFY(edit->text().isEmpty());
        QCOMPARE(EditColour(edit), SystemColour(QPalette::Button));
    }
    QCOMPARE(QApplication::focusWidget(), box);

    // Shows that the typed text was really discarded by the untick and does not come back when the
    // boxes open again.
    toggle(); // tick again: empty boxes
    QCOMPARE(QApplication::focusWidget()->objectName(), edits.constFirst());
    for (const QString& name : edits)
        QVERIFY(control<QLineEdit>(name.toLatin1())->text().isEmpty());
}

void TestBackupForm::passwordCheckBoxAroundAnOperation_data() {
    QTest::addColumn<bool>("ticked");
    QTest::newRow("ticked") << true;
    QTest::newRow("unticked") << false;
}

// An operation disables the check box and calls its handler, and afterwards
// enables it and calls the handler again.
void TestBackupForm::passwordCheckBoxAroundAnOperation() {
    QFETCH(bool, ticked);
    auto* box = control<QCheckBox>("BackupPasswordCheckBox");
    auto* first = control<QLineEdit>("BackupPasswordEdit1");
    auto* second = control<QLineEdit>("BackupPasswordEdit2");
    // The tick comes before the texts and before the focus is set, because a change of the tick
    // may clear the edits or move the focus.
    box->setChecked(ticked);
    if (ticked) {
        first->setText(QStringLiteral("secret"));
        second->setText(QStringLiteral("secret"));
    }
    auto* fileEdit = control<QLineEdit>("BackupFileEdit");
    fileEdit->setFocus();

    // The check box is still ticked while disabled, so the handler has to look at both states.
    // Taking "disabled" for "unticked" would clear the password in the middle of an operation.
    box->setEnabled(false);
    form->Controller().BackupPasswordCheckBoxClick();
    for (QLineEdit* edit : {first, second}) {
        QVERIFY(!OwnEnabled(edit));
        QCOMPARE(EditColour(edit), SystemColour(QPalette::Button));
        // Unlike an untick by the user, this closing of the boxes keeps their text, because the
        // same password must be there when the operation ends.
        QCOMPARE(edit->text(), ticked ? QStringLiteral("secret") : QString());
    }

    box->setEnabled(true);
    form->Controller().BackupPasswordCheckBoxClick();
    for (QLineEdit* edit : {first, second}) {
        // Re-enabling restores the state that belongs to the tick: with it the edits open again,
        // without it they stay closed and grey.
        QCOMPARE(OwnEnabled(edit), ticked);
        QCOMPARE(EditColour(edit), SystemColour(ticked ? QPalette::Base : QPalette::Button));
        QCOMPARE(edit->text(), ticked ? QStringLiteral("secret") : QString());
    }
    QCOMPARE(QApplication::focusWidget(), fileEdit); // the focus was elsewhere: it stays

    // The Restore page's box follows the same rules.
    auto* restoreBox = control<QCheckBox>("RestorePasswordCheckBox");
    auto* restoreEdit = control<QLineEdit>("RestorePasswordEdit");
    restoreBox->setChecked(ticked);
    restoreEdit->setText(ticked ? QStringLiteral("secret") : QString());
    restoreBox->setEnabled(false);
    form->Controller().RestorePasswordCheckBoxClick();
    QVERIFY(!OwnEnabled(restoreEdit));
    QCOMPARE(restoreEdit->text(), ticked ? QStringLiteral("secret") : QString());
    restoreBox->setEnabled(true);
    form->Controller().RestorePasswordCheckBoxClick();
    QCOMPARE(OwnEnabled(restoreEdit), ticked);
    QCOMPARE(EditColour(restoreEdit), SystemColour(ticked ? QPalette::Base : QPalette::Button));
}

void TestBackupForm::fileDialogsRememberTheirChoice() {
    QList<QPair<FileDialog::Mode, QString>> offered;
    // An empty optional stands for a cancelled dialog; a value stands for the chosen file.
    std::optional<QString> answer;
    // Notes the name the dialog would start with, then returns whatever the test has put in
    // answer. It refers to locals of this test, so it must not outlive the test.
    FileDialog::SetAnswerer([&](FileDialog::Mode mode, const QString& name) {
        offered.append({mode, name});
        return answer;
    });
    struct Page {
        const char* button;
        const char* edit;
        FileDialog::Mode mode;
    };
    for (const Page& page :
         {Page{"BackupFileButton", "BackupFileEdit", FileDialog::Mode::Save},
          Page{"RestoreFileButton", "RestoreFileEdit", FileDialog::Mode::Open}}) {
        offered.clear();
        // The button has to be on the visible page for the click to reach it.
        control<QTabWidget>("PageControl")
            ->setCurrentIndex(page.mode == FileDialog::Mode::Save ? 0 : 1);
        auto* edit = control<QLineEdit>(page.edit);
        const QString chosen = home->filePath(QStringLiteral("first.cvn"));

        answer = chosen;
        QTest::mouseClick(control<QPushButton>(page.button), Qt::LeftButton);
        QCOMPARE(edit->text(), chosen);

        // A text that differs from the last choice makes two things visible: cancelling leaves the
        // box untouched, and the next dialog does not start from the box.
        edit->setText(QStringLiteral("typed by hand"));
        answer.reset(); // cancel
        QTest::mouseClick(control<QPushButton>(page.button), Qt::LeftButton);
        QCOMPARE(edit->text(), QStringLiteral("typed by hand"));

        // The first click offers an empty name, the second the file chosen by the first. This also
        // holds for the Restore page, which runs after the Backup page has chosen a file, so the
        // two dialogs do not share their memory.
        const QList<QPair<FileDialog::Mode, QString>> expected{{page.mode, QString()},
                                                               {page.mode, chosen}};
        QCOMPARE(offered, expected); // the dialog offers its own last choice, not the box's text
    }
    QCOMPARE(FileDialog::kFilter, QStringLiteral("Corvane Files (*.cvn)"));
    QCOMPARE(FileDialog::kDefaultExt, QStringLiteral("cvn"));
}

void TestBackupForm::closeGuard() {
    // A close asked for while an operation is under way (here while its box
    // is up) is refused silently; afterwards the window closes at once.
    bool closed = true;
    // The answerer runs inside the button's click handler, so close() is called while the
    // operation is still on the stack. close() returns false when the window refuses the close
    // event, and that result is kept for the checks below.
    SetMessageBoxAnswerer([&](const ShownBox& box) {
        boxes.append(box);
        closed = form->close();
        return BoxButton::No;
    });
    QTest::mouseClick(control<QPushButton>("BackupButton"), Qt::LeftButton);
    QCOMPARE(boxes.size(), 1); // the operation's own refusal, and no other box
    QVERIFY(!closed);
    QVERIFY(form->isVisible());
    QVERIFY(form->close());
}

// Leaves the About page first, because QTabWidget reports no page change when the index stays the
// same. Without the detour a second visit would not make the form look at the licence file again.
void TestBackupForm::visitAboutPage() {
    auto* pages = control<QTabWidget>("PageControl");
    pages->setCurrentIndex(0);
    pages->setCurrentIndex(2);
}

void TestBackupForm::licenceText() {
    auto* text = control<QLabel>("AboutStaticText");
    // Truncating replaces the whole content on each call. The file is closed when the lambda ends,
    // so the bytes are on disk before the next visit reads them.
    const auto write = [this](const QByteArray& bytes) {
        QFile file(programFile("license.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };

    visitAboutPage(); // no file: empty, no message
    QVERIFY(text->text().isEmpty());

    write(QByteArray()); // an empty file is read again on every visit
    visitAboutPage();
    QVERIFY(text->text().isEmpty());

    // After a UTF-8 byte order mark come all three line endings, CR LF, a lone CR and LF, each of
    // which must become one <br>. A doubled ampersand stands for one literal "&", written &amp; in
    // the markup, while a single one underlines the next letter, so "&About" turns into
    // "<u>A</u>bout".
    write("\xEF\xBB\xBFMIT Licence\r\nTom && Jerry\rSee &About\n");
    visitAboutPage();
    const QString shown = text->text();
    QVERIFY2(
        shown.contains(QStringLiteral("MIT Licence<br>Tom &amp; Jerry<br>See <u>A</u>bout<br>")),
        qPrintable(shown));

    // Only a text that was shown is kept. The missing and the empty file above left the label
    // blank, which is why the later visits still read the file.
    write("changed");
    visitAboutPage(); // once shown, the text stays
    QCOMPARE(text->text(), shown);
    QVERIFY(boxes.isEmpty());
}

void TestBackupForm::unreadableLicenceIsReportedAndTriedAgain() {
    // As root no permission stops a read, so point the name at a file whose
    // reading fails in any case.
    if (geteuid() == 0) {
        QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), programFile("license.txt")));
    } else {
        QFile file(programFile("license.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("text");
        file.close();
        // Takes every right away, the owner's included, so opening the file for reading fails for
        // an ordinary user.
        QVERIFY(file.setPermissions(QFileDevice::Permissions()));
    }
    visitAboutPage();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].kind, BoxKind::Error);
    QCOMPARE(boxes[0].title, QStringLiteral("Corvane Tool"));
    QCOMPARE(boxes[0].buttons, BoxButtons(BoxButton::OK));
    QVERIFY2(boxes[0].text.contains(QStringLiteral("license.txt")), qPrintable(boxes[0].text));
    QVERIFY(control<QLabel>("AboutStaticText")->text().isEmpty());

    // Deleting depends on the rights of the folder, not of the file, so this works in both cases;
    // for the link it removes the link and not its target. The name must be free before a readable
    // file can be written under it.
    QVERIFY(QFile::remove(programFile("license.txt")));
    QFile file(programFile("license.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("readable now");
    file.close();
    visitAboutPage();
    QVERIFY(control<QLabel>("AboutStaticText")->text().contains(QStringLiteral("readable now")));
}

void TestBackupForm::homepageLink() {
    // Takes over the http scheme for this process, so the click ends in openUrl() and starts no
    // browser.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "openUrl");
    QTest::mouseClick(control<QLabel>("HomepageLabel"), Qt::LeftButton);
    // Removed before the checks, because a failing QCOMPARE returns at once and would leave the
    // handler registered.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QCOMPARE(openedUrls, QList<QUrl>{QUrl(QStringLiteral("http://corvane.example.org"))});
    QCOMPARE(control<QLabel>("HomepageLabel")->text(), QStringLiteral("corvane.example.org"));
    QCOMPARE(control<QLabel>("HomepageLabel")->cursor().shape(), Qt::PointingHandCursor);
}

void TestBackupForm::escapedErrorBecomesAnErrorBox() {
    // RunGuarded() has to catch the exception and return normally, or the test would stop here.
    // The exception's what() text becomes the text of the box unchanged.
    RunGuarded([] { throw std::runtime_error("Disk full."); });
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].title, QStringLiteral("Corvane Tool"));
    QCOMPARE(boxes[0].text, QStringLiteral("Disk full."));
    QCOMPARE(boxes[0].kind, BoxKind::Error);
    // The window goes on working.
    QTest::mouseClick(control<QCheckBox>("BackupPasswordCheckBox"), Qt::LeftButton);
    QVERIFY(control<QLineEdit>("BackupPasswordEdit1")->isEnabled());
}

namespace {

// Every object that the window's accessibility tree reaches from its root.
void Walk(QAccessibleInterface* node, QHash<QObject*, QAccessibleInterface*>& reached) {
    if (!node)
        return;
    // Nodes without a QObject all share the null key, where the last one wins. That does no harm,
    // as the look-ups are made by widget.
    reached.insert(node->object(), node);
    for (int i = 0; i < node->childCount(); ++i)
        Walk(node->child(i), reached);
}

// Converts by the view's length, so the text need not end in a zero.
QString Q(std::u16string_view text) {
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

} // namespace

// Collects the accessibility nodes of all pages first, then goes through the layout table and
// checks each edit, check box and button for its role and the name a screen reader would speak.
void TestBackupForm::screenReaderNames() {
    // Each page in turn: a screen reader reaches the controls of the page shown.
    QHash<QObject*, QAccessibleInterface*> reached;
    auto* pages = control<QTabWidget>("PageControl");
    for (int page = 0; page < pages->count(); ++page) {
        pages->setCurrentIndex(page);
        Walk(QAccessible::queryAccessibleInterface(form.get()), reached);
    }

    // An edit box is named by the label that is tied to it (the group's title
    // for a file box); check boxes and buttons by their captions.
    const QHash<QString, QString> labelOf{
        {"BackupFileEdit", "BackupFileGroupBox"},
        {"BackupPasswordEdit1", "BackupPasswordLabel1"},
        {"BackupPasswordEdit2", "BackupPasswordLabel2"},
        {"RestoreFileEdit", "RestoreFileGroupBox"},
        {"RestorePasswordEdit", "RestorePasswordLabel"},
    };
    // Compared at the end with the size of labelOf, so an entry whose edit box has gone from the
    // layout is noticed; a new edit box without an entry already fails inside the loop.
    int edits = 0;
    for (const ui::Control& c : ui::Controls()) {
        const auto role = c.kind == ui::ControlKind::Edit       ? QAccessible::EditableText
                          : c.kind == ui::ControlKind::CheckBox ? QAccessible::CheckBox
                          : c.kind == ui::ControlKind::Button   ? QAccessible::Button
                                                                : QAccessible::NoRole;
        if (role == QAccessible::NoRole)
            continue;
        const QString name = QString::fromLatin1(c.name.data(), qsizetype(c.name.size()));
        // The name is passed on as a plain C string, so names in the layout table must end in a
        // zero. value() gives null for a widget that the walk did not reach.
        QAccessibleInterface* node = reached.value(control<QWidget>(c.name.data()));
        QVERIFY2(node, qPrintable(name + " is not in the tree"));
        QCOMPARE(node->role(), role);
        const QString spoken = node->text(QAccessible::Name);
        if (role != QAccessible::EditableText) {
            QVERIFY2(!spoken.isEmpty(), qPrintable(name));
            QCOMPARE(spoken, Q(c.caption));
            continue;
        }
        ++edits;
        QVERIFY2(labelOf.contains(name), qPrintable(name + " has no label to test"));
        const ui::Control* label = ui::FindControl(labelOf[name].toStdString());
        QVERIFY(label && !label->caption.empty());
        QCOMPARE(spoken, Q(label->caption));
        // The label is tied to the box, not merely spelt the same.
        QWidget* labelWidget = control<QWidget>(label->name.data());
        bool tied = false;
        // An edit may have several label relations; one whose partner is the expected widget is
        // enough.
        for (const auto& [partner, relation] : node->relations(QAccessible::Label))
            tied = tied || partner->object() == labelWidget;
        QVERIFY2(tied, qPrintable(name));
    }
    QCOMPARE(edits, labelOf.size());
}

void TestBackupForm::longProgressTextShowsItsStartAndEnd() {
    const std::u16string deep = u"/home/\u00e9l\u00e8ve/.var/app/org.mozilla.firefox/" +
                                std::u16string(40, u'x') + u"/" + std::u16string(40, u'y') +
                                u"/.mozilla/firefox-last";
    const std::u16string full = flows::texts::ProfilesFolderShown(deep);
    auto* label = control<QLabel>("BackupLabel");
    // Measures in pixels with the label's own font, against the area inside its margins.
    const auto fits = [label](const QString& shown) {
        return label->fontMetrics().horizontalAdvance(shown) <= label->contentsRect().width();
    };
    // Makes sure the text is too wide at full width; otherwise nothing would be shortened and the
    // loop would prove nothing.
    QVERIFY(!fits(QString::fromStdU16String(full)));

    form->SetText("BackupLabel", full);
    // The three widths are worked out before the first pass, so all derive from the original width
    // even though the loop resizes the label: 400 gives 400, 300 and 200.
    for (const int width : {label->width(), label->width() * 3 / 4, label->width() / 2}) {
        label->resize(width, label->height());
        // Read straight after the resize, so the label has to shorten its text again as part of
        // the resize, starting from the full text and not from the already shortened one.
        const QString shown = label->text();
        QVERIFY2(fits(shown), qPrintable(shown));
        QVERIFY2(shown.startsWith(QStringLiteral("Firefox profiles: /h")), qPrintable(shown));
        QVERIFY2(shown.endsWith(QStringLiteral("firefox-last")), qPrintable(shown));
        QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
        QCOMPARE(form->Text("BackupLabel"), full); // the flows read the whole of it
    }

    // A short one shows whole, "<" and "&" as they stand.
    const std::u16string shortText = flows::texts::ProfilesFolderShown(u"/a<b>&c");
    form->SetText("BackupLabel", shortText);
    QCOMPARE(label->text(), QString::fromStdU16String(shortText));
    // Plain text format keeps "<b>" from being taken for a tag; with automatic detection a folder
    // name could change how the label looks.
    QCOMPARE(label->textFormat(), Qt::PlainText);
}

// Supplies main() with a QApplication and runs the tests. The .moc include that follows is needed
// because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TestBackupForm)
#include "TestBackupForm.moc"

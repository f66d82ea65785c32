// The window's browser guard: with a browser window or a held profile lock
// present, a press of Backup or Restore shows the one refusal and does
// nothing else.

#include "../guard/HeldLock.h"
#include "BackupForms.h"
#include "MessageBox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
// Xlib last: its macros (None, Bool, Status) clash with names in Qt's headers.
#include "../guard/XServer.h"

namespace {

const QString kRefusal = QStringLiteral("Please close the Firefox before backup or restore.");

// What is open while the guard looks. Each sign is set up on the test's own
// X server and in the test's profiles folder.
enum Sign : unsigned {
    NoSign = 0,
    // Each sign is a bit of its own, so a row can combine several: TodaysWindows | HeldProfileLock
    // is 16 + 64 = 80. The OR of two signs has the type unsigned and not Sign, hence the unsigned
    // columns and parameters.
    BrowserWindow = 1, // "Start Page - Mozilla Firefox"
    HiddenBrowserWindow = 2,
    SeveralBrowserWindows = 4,
    FramedBrowserWindow = 8, // the titled client inside an untitled frame
    TodaysWindows = 16,      // em dash and "Private Browsing" titles: no match by title
    EndedBrowser = 32,       // a .parentlock and a dangling lock link, nothing holds them
    HeldProfileLock = 64,    // a running browser's lock on .parentlock
    NoDisplay = 128,
};

// Reads the flag that setEnabled(false) leaves on the widget itself. isEnabled() would also be
// false for a child whose parent is disabled, and so could not tell which of the two was locked.
bool OwnEnabled(const QWidget* widget) {
    return !widget->testAttribute(Qt::WA_ForceDisabled);
}

} // namespace

Q_DECLARE_METATYPE(Sign)

class TestBrowserCheck : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void isBrowserRunning_data();
    void isBrowserRunning();
    void pressIsRefused_data();
    void pressIsRefused();

private:
    // A wrong name or type ends the whole run through qFatal, so callers use the pointer without a
    // check.
    template <typename T> T* control(const char* name) {
        auto* widget = form->findChild<T*>(QString::fromLatin1(name));
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }
    QString profile() const {
        return home->filePath(QStringLiteral(".mozilla/firefox/abc.default-release"));
    }
    void Present(unsigned signs);
    // A failed QCOMPARE returns only from this helper. The failure is recorded, but the calling
    // test goes on with its next line.
    void VerifyOneRefusal();

    std::unique_ptr<PrivateXServer> server;
    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<TBackupForm> form;
    std::unique_ptr<HeldLock> lock;
    // DISPLAY as it stands once the server is up. cleanup() puts it back after each row, because a
    // NoDisplay row unsets it.
    QByteArray display;
    QList<ShownBox> boxes;
};

void TestBrowserCheck::initTestCase() {
    // Windows titled like a browser's stay on this server, away from the
    // other tests on the shared display.
    try {
        server = std::make_unique<PrivateXServer>();
    } catch (const std::exception& e) {
        // A failure here keeps the test functions from running, so they can use the server without
        // a null check.
        QFAIL(e.what());
    }
    display = qgetenv("DISPLAY");
}

void TestBrowserCheck::cleanupTestCase() {
    server.reset();
}

void TestBrowserCheck::init() {
    home = std::make_unique<QTemporaryDir>();
    // The environment has to be ready before the form is built. The comparison of ProfilesPath()
    // below shows that the form really looks in this temporary home and not in the user's own.
    qputenv("HOME", home->path().toUtf8());
    qunsetenv("XDG_CONFIG_HOME");
    QVERIFY(QDir().mkpath(profile()));
    // The one file in the profile at the start. pressIsRefused() lists the folder after the press
    // and expects it plus, at most, the lock's two entries.
    QFile marker(profile() + QStringLiteral("/prefs.js"));
    QVERIFY(marker.open(QIODevice::WriteOnly) && marker.write("user_pref(\"a\", 1);\n") > 0);
    marker.close();

    boxes.clear();
    // Boxes are recorded instead of shown, so a press runs to its end without a user. No is the
    // one button that the refusal offers.
    SetMessageBoxAnswerer([this](const ShownBox& box) {
        boxes.append(box);
        return BoxButton::No;
    });
    form = std::make_unique<TBackupForm>(
        home->filePath(QStringLiteral("corvane-tool")).toStdU16String());
    QCOMPARE(QString::fromStdU16String(form->ProfilesPath()),
             home->filePath(QStringLiteral(".mozilla/firefox")));
    form->show();
}

void TestBrowserCheck::cleanup() {
    // The form goes first, while the lock, the windows and the answerer it may depend on are still
    // there. The home folder stays until the next init() replaces it.
    form.reset();
    lock.reset();
    server->Clear();
    qputenv("DISPLAY", display);
    SetMessageBoxAnswerer({});
}

void TestBrowserCheck::Present(unsigned signs) {
    // An unmapped window exists on the server but is not visible; that is how the hidden browser
    // is made.
    auto titled = [this](bool mapped, const char* title) {
        const Window window = server->MakeWindow(mapped);
        server->SetNetWmName(window, title);
    };
    server->SetNetWmName(server->MakeWindow(), "Text Editor"); // never a browser
    if (signs & BrowserWindow)
        titled(true, "Start Page - Mozilla Firefox");
    if (signs & HiddenBrowserWindow)
        titled(false, "Mozilla Firefox");
    if (signs & SeveralBrowserWindows)
        for (const char* title :
             {"One - Mozilla Firefox", "Two - Mozilla Firefox", "Mozilla Firefox"})
            titled(true, title);
    if (signs & FramedBrowserWindow) {
        // The outer window has no title, so a look at the top-level windows' names alone would
        // miss this browser. The title is also given as WM_NAME in compound text, where the other
        // windows use _NET_WM_NAME.
        const Window client = server->MakeChild(server->MakeWindow());
        server->SetWmState(client);
        server->SetCompoundTextWmName(client, "Start Page - Mozilla Firefox");
    }
    if (signs & TodaysWindows) {
        // The first title has an em dash in place of the hyphen, and the second goes on after
        // "Mozilla Firefox". The row with these two alone expects false.
        titled(true, "Start Page \u2014 Mozilla Firefox");
        titled(true, "Mozilla Firefox Private Browsing");
    }
    const std::filesystem::path folder = profile().toStdU16String();
    if (signs & (EndedBrowser | HeldProfileLock)) {
        // The temporary QFile closes at the end of the statement, which leaves an empty file that
        // nobody has open.
        QFile(profile() + QStringLiteral("/.parentlock")).open(QIODevice::WriteOnly);
        std::filesystem::create_symlink("127.0.1.1:+4242", folder / "lock");
    }
    // Taken after the file has been created above, and kept in a member so that it is still held
    // when the form looks. cleanup() releases it.
    if (signs & HeldProfileLock)
        lock = std::make_unique<HeldLock>(folder / ".parentlock");
    // The windows must have reached the server before the form asks for them.
    server->Sync();
    // Last, so that the windows are already made: in the row "browser window, no display" the
    // window exists, but the form has no display to find it on.
    if (signs & NoDisplay)
        qunsetenv("DISPLAY");
}

void TestBrowserCheck::VerifyOneRefusal() {
    // Has to come first: with no box shown it fails and returns before boxes[0] is read.
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].kind, BoxKind::Information);
    QCOMPARE(boxes[0].title, QStringLiteral("Information"));
    QCOMPARE(boxes[0].text, kRefusal);
    QCOMPARE(boxes[0].buttons, BoxButtons(BoxButton::No));
}

void TestBrowserCheck::isBrowserRunning_data() {
    QTest::addColumn<unsigned>("signs");
    QTest::addColumn<bool>("running");

    QTest::newRow("nothing open") << unsigned(NoSign) << false;
    QTest::newRow("today's titles alone") << unsigned(TodaysWindows) << false;
    QTest::newRow("browser ended, its lock file and link stay") << unsigned(EndedBrowser) << false;
    QTest::newRow("browser window") << unsigned(BrowserWindow) << true;
    QTest::newRow("hidden browser window") << unsigned(HiddenBrowserWindow) << true;
    QTest::newRow("several browser windows, one box") << unsigned(SeveralBrowserWindows) << true;
    QTest::newRow("browser window in a frame") << unsigned(FramedBrowserWindow) << true;
    // These titles alone give false in an earlier row, so the held lock is what makes this one
    // true.
    QTest::newRow("today's browser: titles and a held lock")
        << unsigned(TodaysWindows | HeldProfileLock) << true;
    QTest::newRow("held lock, no display") << unsigned(HeldProfileLock | NoDisplay) << true;
    QTest::newRow("browser window, no display") << unsigned(BrowserWindow | NoDisplay) << false;
}

void TestBrowserCheck::isBrowserRunning() {
    QFETCH(unsigned, signs);
    QFETCH(bool, running);
    Present(signs);

    // The call shows the refusal itself when it finds a browser, so the result and the recorded
    // boxes are checked together.
    QCOMPARE(form->IsBrowserRunning(), running);
    if (running)
        VerifyOneRefusal();
    else
        QVERIFY(boxes.isEmpty());
}

void TestBrowserCheck::pressIsRefused_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<unsigned>("signs");

    // Two pages with two signs each give four rows, such as "Restore, held profile lock".
    for (const char* page : {"Backup", "Restore"}) {
        QTest::addRow("%s, browser window", page)
            << QString::fromLatin1(page) << unsigned(BrowserWindow);
        QTest::addRow("%s, held profile lock", page)
            << QString::fromLatin1(page) << unsigned(TodaysWindows | HeldProfileLock);
    }
}

void TestBrowserCheck::pressIsRefused() {
    QFETCH(QString, page);
    QFETCH(unsigned, signs);

    // An existing backup file, whose name the press would trim and then
    // offer to overwrite (Backup) or test and extract (Restore).
    const QString file = home->filePath(QStringLiteral("profiles.cvn"));
    QFile existing(file);
    QVERIFY(existing.open(QIODevice::WriteOnly) && existing.write("old backup") > 0);
    existing.close();
    const QString untrimmed = QStringLiteral("  ") + file + QStringLiteral(" \t");

    auto* pages = control<QTabWidget>("PageControl");
    auto* edit = control<QLineEdit>(page == u"Backup" ? "BackupFileEdit" : "RestoreFileEdit");
    pages->setCurrentIndex(page == u"Backup" ? 0 : 1);
    edit->setText(untrimmed);
    Present(signs);

    // click() returns after the button's handler has run, so the checks below see the finished
    // press.
    control<QPushButton>(page == u"Backup" ? "BackupButton" : "RestoreButton")->click();

    VerifyOneRefusal();
    // The blanks are still there, which shows that the guard comes before the name is trimmed.
    QCOMPARE(edit->text(), untrimmed);
    QVERIFY(OwnEnabled(pages) && OwnEnabled(edit));
    QVERIFY(existing.open(QIODevice::ReadOnly));
    QCOMPARE(existing.readAll(), QByteArray("old backup"));
    // In the order in which entryList() sorts by name. The dangling link "lock" is listed only
    // because QDir::System is among the filters.
    const QStringList inProfile = signs & HeldProfileLock
                                      ? QStringList{".parentlock", "lock", "prefs.js"}
                                      : QStringList{"prefs.js"};
    QCOMPARE(QDir(profile()).entryList(QDir::Files | QDir::Hidden | QDir::System), inProfile);
}

QTEST_MAIN(TestBrowserCheck)
#include "TestBrowserCheck.moc"

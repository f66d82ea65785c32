// The archiver runner and the installation check, with the real 7z in a
// program folder of the test's own. A stand-in archiver serves only where the
// real one cannot give the case (exit code 0 with no usable backup file,
// megabytes of output).

#include "BackupForms.h"
#include "ErrorBoundary.h"
#include "MessageBox.h"
#include "archiver/ArgumentStrings.h"
#include "archiver/ByteProbe.h"
#include "platform/FileError.h"

#include <QCursor>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The cursor is stored with the box because the runner has taken its override cursor away by the
// time a test can look; nullopt means that none was set.
struct SeenBox {
    ShownBox box;
    std::optional<Qt::CursorShape> cursor; // the override cursor while the box was up
};

std::u16string U16(const QString& text) {
    return text.toStdU16String();
}

// A unix socket file: it exists and is no folder, but opening it fails, for root too.
bool MakeSocket(const QString& path) {
    // The limit below counts bytes of the encoded name, not characters, so a name with accents
    // reaches it sooner.
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || std::size_t(native.size()) >= sizeof(address.sun_path))
        return false;
    std::copy(native.begin(), native.end(), address.sun_path);
    // bind creates the file, and closing the descriptor does not delete it, so the path goes on
    // existing with nobody behind it.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}

// The processes whose parent is this test: the archiver while it runs.
QList<qint64> ChildProcesses() {
    QList<qint64> children;
    const QString self = QString::number(QCoreApplication::applicationPid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        // /proc also holds folders such as sys and net, which are no processes.
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        // A process may end between the listing and this open, so a failure just means that it is
        // gone.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // "pid (name) state ppid ...": the name may hold blanks, so count from its end.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        // For "812 (7z) S 800 ..." the part after the bracket splits into "S", "800" and so on, so
        // fields[1] is the parent's id.
        if (fields.size() > 1 && fields[1] == self.toLatin1())
            children.append(pid);
    }
    return children;
}

// The kernel separates the arguments with null bytes, so callers split on '\0'. The result is
// empty when the process has already gone.
QByteArray CommandLineOf(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Ends a run that hangs, so that the test fails instead of waiting forever.
class HangGuard {
public:
    // The timeout arrives through the event loop, so the guard works only while the code under
    // test keeps events turning. The timer is a member and stops when the guard leaves its scope,
    // so it cannot strike a later test.
    explicit HangGuard(int seconds) {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            fired_ = true;
            // Killing the child, rather than stopping the test, lets the runner see its process
            // end and return, after which the test checks fired().
            for (const qint64 pid : ChildProcesses())
                ::kill(pid_t(pid), SIGKILL);
        });
        timer_.start(seconds * 1000);
    }
    bool fired() const { return fired_; }

private:
    QTimer timer_;
    bool fired_ = false;
};

} // namespace

// Each row gets its own folder, home and form from init, so a test may break or replace files
// freely. Tests build an argument string, hand it to the form's runner through run(), and then
// compare the label text, the recorded boxes and the files on disk.
class TestArchiverRun : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls these two around each data row, not just once for each test function.
    void init();
    void cleanup();

    void outcomes_data();
    void outcomes();
    void fileLayerErrorWhileTakingTheSize();
    void moreOutputThanOneDrain();
    void longCommandLines_data();
    void longCommandLines();
    void passwordNeverOnTheCommandLine();
    void encryptedBackupTestedWithoutPassword();
    void progressBarMovesDuringALongRun();
    void installationCheck_data();
    void installationCheck();

private:
    void makeForm();
    void installRealArchiver();
    void installStandIn();
    void writeProfileFile(const QString& relative, const QByteArray& data);
    void writeRandomProfileFile(const QString& relative, qsizetype bytes);
    QString makeArchive(const QString& name, const QString& password = {});
    int runReal7z(const QStringList& arguments);
    bool run(int page, const std::u16string& arguments, bool testRun);
    QString progressText() const;

    // Held by pointer so that init can make a new folder and cleanup can delete it between rows.
    std::unique_ptr<QTemporaryDir> root;
    QString programDir; // ends with '/'
    QString profiles;
    std::unique_ptr<TBackupForm> form;
    QList<SeenBox> boxes;
};

// The order matters: folders, environment and profile files come first, then the archiver and the
// box recorder, and the form last, so that it starts in a finished setting.
void TestArchiverRun::init() {
    root = std::make_unique<QTemporaryDir>();
    QVERIFY(root->isValid());
    programDir = root->filePath(QStringLiteral("bin")) + u'/';
    QVERIFY(QDir().mkpath(programDir));
    const QString home = root->filePath(QStringLiteral("home"));
    profiles = home + QStringLiteral("/.mozilla/firefox");
    QVERIFY(QDir().mkpath(profiles + QStringLiteral("/abcd.default")));
    // HOME has to be set before makeForm, which expects the new form to hold this profiles path
    // already.
    qputenv("HOME", QFile::encodeName(home));
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("CORVANE_STANDIN_EXIT");
    qunsetenv("CORVANE_STANDIN_OUTPUT");
    writeProfileFile(QStringLiteral("profiles.ini"), "[General]\nStartWithLastProfile=1\n");
    writeProfileFile(QStringLiteral("abcd.default/prefs.js"), "user_pref(\"a\", 1);\n");
    writeProfileFile(QStringLiteral("abcd.default/places.sqlite"), QByteArray(50000, 'p'));
    installRealArchiver();
    boxes.clear();
    // The cursor is read here because this call is the only moment at which the box counts as
    // open. Answering OK at once keeps the tests from waiting for a user.
    SetMessageBoxAnswerer([this](const ShownBox& box) {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        boxes.append({box, cursor ? std::optional(cursor->shape()) : std::nullopt});
        return BoxButton::OK;
    });
    makeForm();
}

void TestArchiverRun::cleanup() {
    // The form goes first, while its folder and the box recorder still exist.
    form.reset();
    SetMessageBoxAnswerer({});
    // Override cursors form a stack, so a failed test may have left more than one; the loop
    // empties it.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    qunsetenv("CORVANE_STANDIN_EXIT");
    qunsetenv("CORVANE_STANDIN_OUTPUT");
    root.reset();
}

// The form is given the path of a program that is never created; it has to keep the folder part
// with its final slash, since the archiver's name is appended straight to it.
void TestArchiverRun::makeForm() {
    form = std::make_unique<TBackupForm>(U16(programDir + QStringLiteral("corvane")));
    QCOMPARE(form->FAppPath, U16(programDir));
    QCOMPARE(form->FProfilesPath, U16(profiles));
}

void TestArchiverRun::installRealArchiver() {
    const QString built = QCoreApplication::applicationDirPath() + u'/';
    for (const char* name : {"7z", "7z.so"}) {
        // QFile::copy refuses to overwrite, so a file already there has to go first.
        QFile::remove(programDir + QLatin1String(name));
        QVERIFY(QFile::copy(built + QLatin1String(name), programDir + QLatin1String(name)));
    }
}

void TestArchiverRun::installStandIn() {
    QFile::remove(programDir + QStringLiteral("7z"));
    QVERIFY(
        QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/standin-archiver"),
                    programDir + QStringLiteral("7z")));
}

// A failed check in this helper marks the test as failed but returns only from the helper; the
// calling test runs on.
void TestArchiverRun::writeProfileFile(const QString& relative, const QByteArray& data) {
    QFile file(profiles + u'/' + relative);
    QVERIFY(QDir().mkpath(QFileInfo(file).path()));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(data), data.size());
}

// Noise hardly compresses, which keeps 7z busy long enough to be watched. The fixed seed gives the
// same bytes in each run.
void TestArchiverRun::writeRandomProfileFile(const QString& relative, qsizetype bytes) {
    QByteArray data(bytes, Qt::Uninitialized);
    std::mt19937_64 noise(42);
    // Fills eight bytes at a time, so the size must be a multiple of 8 or the tail stays
    // uninitialized; 12 MiB and 32 MiB both are.
    for (qsizetype i = 0; i + 8 <= bytes; i += 8) {
        const quint64 value = noise();
        std::memcpy(data.data() + i, &value, 8);
    }
    writeProfileFile(relative, data);
}

// Uses the 7z in the build folder, not the test's copy, so it still works after a test has removed
// or replaced that copy. Returns -1 when 7z does not start, crashes or takes over two minutes,
// which no real exit code can be mistaken for.
int TestArchiverRun::runReal7z(const QStringList& arguments) {
    QProcess process;
    process.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/7z"));
    process.setArguments(arguments);
    // With empty input a password prompt meets the end at once instead of waiting.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForFinished(120000))
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// An archive of the profiles folder, made by the real 7z directly.
QString TestArchiverRun::makeArchive(const QString& name, const QString& password) {
    const QString archive = root->filePath(name);
    QStringList arguments{QStringLiteral("a"), QStringLiteral("-r")};
    if (!password.isEmpty())
        arguments << QStringLiteral("-p") + password;
    // "--" ends the switches, so that the paths after it are taken as names whatever they begin
    // with.
    arguments << QStringLiteral("--") << archive << profiles + QStringLiteral("/*.*");
    // An empty name tells the caller that the archive could not be made.
    return runReal7z(arguments) == 0 ? archive : QString();
}

// RunArchiver is not told the page, so the one selected here decides whether the backup or the
// restore texts appear.
bool TestArchiverRun::run(int page, const std::u16string& arguments, bool testRun) {
    form->PageControl->setCurrentIndex(page);
    return form->RunArchiver(arguments, testRun);
}

QString TestArchiverRun::progressText() const {
    return form->PageControl->currentIndex() == 0 ? form->BackupLabel->text()
                                                  : form->RestoreLabel->text();
}

// Every row of the outcome tables of both pages.
void TestArchiverRun::outcomes_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("testRun");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("boxKind"); // -1: no box
    QTest::addColumn<QString>("boxText");

    // The kinds are kept as int so that the column can also hold -1.
    const int error = int(BoxKind::Error);
    const int information = int(BoxKind::Information);
    QTest::newRow("backup: cannot start")
        << 0 << false << "no 7z" << false << "Error." << error << "Failed to backup archive.";
    QTest::newRow("backup: exit 0, file written")
        << 0 << false << "real" << true << "Done." << information
        << "Create a Firefox backup completed successfully.";
    QTest::newRow("backup: exit not 0") << 0 << false << "real, file in the path" << false
                                        << "Error." << error << "Can not create backup file.";
    QTest::newRow("backup: exit 0, file missing")
        << 0 << false << "stand-in" << false << "Error." << error << "Can not create backup file.";
    QTest::newRow("backup: exit 0, file empty")
        << 0 << false << "stand-in, empty file" << false << "Error." << error
        << "Can not create backup file.";
    QTest::newRow("backup: exit 0, name is a folder")
        << 0 << false << "stand-in, folder" << false << "Error." << error
        << "Can not create backup file.";
    QTest::newRow("test: cannot start")
        << 1 << true << "no 7z" << false << "Error." << error << "Failed to test archive.";
    QTest::newRow("test: exit not 0") << 1 << true << "real, broken archive" << false << "Error."
                                      << error << "Can not restore this backup file.";
    // A passed test run is the one outcome that ends with a text and no box.
    QTest::newRow("test: exit 0") << 1 << true << "real" << true << "Complete the test archive."
                                  << -1 << "";
    QTest::newRow("extract: cannot start")
        << 1 << false << "no 7z" << false << "Error." << error << "Failed to restore archive.";
    QTest::newRow("extract: exit not 0")
        << 1 << false << "real, broken archive" << false << "Error." << error
        << "Can not restore this backup file.";
    QTest::newRow("extract: exit 0") << 1 << false << "real" << true << "Done." << information
                                     << "Restore the Firefox backup completed successfully.";
}

void TestArchiverRun::outcomes() {
    QFETCH(int, page);
    QFETCH(bool, testRun);
    QFETCH(QString, setup);
    QFETCH(bool, result);
    QFETCH(QString, text);
    QFETCH(int, boxKind);
    QFETCH(QString, boxText);

    QString backupFile = root->filePath(QStringLiteral("backup.cvn"));
    if (page == 1) {
        // Made by the build folder's 7z before the setup below is applied, so even the "no 7z"
        // rows have a real archive to work on.
        backupFile = makeArchive(QStringLiteral("backup.cvn"));
        QVERIFY(!backupFile.isEmpty());
        // The extract run must write this back.
        QVERIFY(QFile::remove(profiles + QStringLiteral("/abcd.default/prefs.js")));
    }
    if (setup == QLatin1String("no 7z"))
        QVERIFY(QFile::remove(programDir + QStringLiteral("7z")));
    if (setup.startsWith(QLatin1String("stand-in")))
        installStandIn();
    if (setup.endsWith(QLatin1String("empty file"))) {
        QFile empty(backupFile);
        // Opening for writing is enough to create a file of 0 bytes; it is closed at the end of
        // this block, before the runner starts.
        QVERIFY(empty.open(QIODevice::WriteOnly));
    }
    if (setup.endsWith(QLatin1String("folder")) && setup.startsWith(QLatin1String("stand-in")))
        QVERIFY(QDir().mkpath(backupFile));
    if (setup.endsWith(QLatin1String("file in the path"))) {
        // 7z cannot create the archive below a plain file: exit code 2.
        QFile plain(root->filePath(QStringLiteral("plain")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        backupFile = plain.fileName() + QStringLiteral("/backup.cvn");
    }
    // The 7z format keeps the header that lists the entries at the end, so half a file has lost it
    // and 7z fails.
    if (setup.endsWith(QLatin1String("broken archive")))
        QVERIFY(QFile::resize(backupFile, QFileInfo(backupFile).size() / 2));

    std::u16string arguments;
    if (page == 0) {
        // RunArchiver gets only the argument string and the flag, so the form's edit must name the
        // same backup file as the arguments.
        form->BackupFileEdit->setText(backupFile);
        arguments = archiver::BackupArguments(U16(backupFile), U16(profiles), u"", u"");
    } else {
        arguments = testRun ? archiver::TestArguments(U16(backupFile), u"")
                            : archiver::ExtractArguments(U16(profiles), U16(backupFile), u"");
    }

    QCOMPARE(run(page, arguments, testRun), result);
    QCOMPARE(progressText(), text);
    if (boxKind < 0) {
        QCOMPARE(boxes.size(), 0);
    } else {
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(int(boxes[0].box.kind), boxKind);
        QCOMPARE(boxes[0].box.text, boxText);
        QCOMPARE(boxes[0].box.buttons, BoxButtons(BoxButton::OK));
        // The hourglass stays until the closing box has been answered.
        QCOMPARE(boxes[0].cursor, std::optional(Qt::WaitCursor));
    }
    // The cursor and both bars must be back to rest after a failure as well as after a success, so
    // these checks stand outside the branches.
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(form->BackupProgressBar->isHidden());
    QVERIFY(form->RestoreProgressBar->isHidden());
    // An ended child that nobody has waited for still shows in /proc, so an empty list also proves
    // that the runner collected it.
    QVERIFY(ChildProcesses().isEmpty());

    // The form's claim of success is checked against the archive itself, with a 7z that the form
    // did not start.
    if (result && page == 0)
        QCOMPARE(runReal7z({QStringLiteral("t"), backupFile}), 0);
    if (result && page == 1 && !testRun)
        QVERIFY(QFile::exists(profiles + QStringLiteral("/abcd.default/prefs.js")));
}

// An error of the file layer while the size is taken passes out of the runner
// after its cleanup and ends in the application's error box. A socket as the
// backup file exists and is no folder, yet cannot be opened: a real failure of
// the file layer, also for root, whom permissions would not stop.
void TestArchiverRun::fileLayerErrorWhileTakingTheSize() {
    installStandIn();
    const QString backupFile = root->filePath(QStringLiteral("backup.cvn"));
    QVERIFY(MakeSocket(backupFile));
    form->BackupFileEdit->setText(backupFile);
    form->PageControl->setCurrentIndex(0);
    const auto arguments = archiver::BackupArguments(U16(backupFile), U16(profiles), u"", u"");

    bool thrown = false;
    try {
        form->RunArchiver(arguments, false);
    } catch (const platform::FileError&) {
        thrown = true;
    }
    QVERIFY(thrown);
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(form->BackupProgressBar->isHidden());
    QCOMPARE(boxes.size(), 0);
    // The label still shows the text of a running backup, because the exception left before
    // "Done." or "Error." could be set.
    QCOMPARE(form->BackupLabel->text(), QStringLiteral("Backuping Firefox profile..."));

    // Through the handlers' error boundary: one box, the application's own.
    RunGuarded([&] { form->RunArchiver(arguments, false); });
    // The first run added no box, so this one comes from RunGuarded, which catches what the runner
    // lets through.
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].box.title, QStringLiteral("Corvane Tool"));
    QCOMPARE(boxes[0].box.kind, BoxKind::Error);
    QVERIFY2(boxes[0].box.text.contains(backupFile), qPrintable(boxes[0].box.text));
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestArchiverRun::moreOutputThanOneDrain() {
    installStandIn();
    qputenv("CORVANE_STANDIN_OUTPUT",
            "1048576"); // a megabyte on each stream, far past a pipe's buffer
    // A child blocks in write once a pipe is full, so a runner that waited for the end before
    // reading would hang here until the guard killed the child.
    HangGuard guard(60);
    QVERIFY(run(1, archiver::TestArguments(u"whatever.cvn", u""), true));
    QVERIFY(!guard.fired());
    QCOMPARE(progressText(), QStringLiteral("Complete the test archive."));
    QCOMPARE(boxes.size(), 0);
}

void TestArchiverRun::longCommandLines_data() {
    QTest::addColumn<int>("length");
    QTest::newRow("512") << 512;
    QTest::newRow("5000") << 5000;
}

// Full command lines of exactly 512 and 5000 characters run unchanged: the
// exclusion pattern that pads them reaches 7z whole and takes effect.
void TestArchiverRun::longCommandLines() {
    QFETCH(int, length);
    const QString backupFile = root->filePath(QStringLiteral("long.cvn"));
    form->BackupFileEdit->setText(backupFile);
    // The padding is a run of asterisks inside "prefs*.js". Several in a row match the same names
    // as one, and none at all still matches prefs.js, so the length can grow without a change of
    // meaning.
    const auto build = [&](int padding) {
        const std::u16string pattern =
            u"prefs" + std::u16string(std::size_t(padding), u'*') + u".js";
        return archiver::BackupArguments(U16(backupFile), U16(profiles),
                                         u" -xr!\"" + pattern + u"\" ", u"");
    };
    // Counts the whole command line: the opening quote, the program folder, the four characters of
    // 7z, quote and blank, then the arguments. A folder of 20 characters with 100 of arguments
    // gives 1 + 20 + 4 + 100 = 125.
    const auto fullLength = [&](const std::u16string& arguments) {
        return 1 + form->FAppPath.size() + std::u16string(u"7z\" ").size() + arguments.size();
    };
    const std::size_t base = fullLength(build(0));
    // A base length beyond the target would make the padding negative, and its cast to size_t
    // enormous. A very long temporary folder name can therefore fail the 512 row here.
    QVERIFY(base < std::size_t(length));
    // Each asterisk adds one character, so a base of 200 needs 312 of them to reach 512.
    const std::u16string arguments = build(length - int(base));
    QCOMPARE(fullLength(arguments), std::size_t(length));

    QVERIFY(run(0, arguments, false));
    QCOMPARE(progressText(), QStringLiteral("Done."));
    // The pattern excluded prefs.js and nothing else.
    QProcess list;
    // -ba leaves the headers out, so the listing holds just the entries that are searched below.
    list.start(QCoreApplication::applicationDirPath() + QStringLiteral("/7z"),
               {QStringLiteral("l"), QStringLiteral("-ba"), backupFile});
    QVERIFY(list.waitForFinished(60000));
    const QByteArray listing = list.readAllStandardOutput();
    QVERIFY2(listing.contains("places.sqlite"), listing.constData());
    QVERIFY2(!listing.contains("prefs.js"), listing.constData());
}

// The password never shows in the archiver's command line while it runs,
// and the archive opens with that password, also through the runner.
void TestArchiverRun::passwordNeverOnTheCommandLine() {
    // 12 MiB of noise keeps 7z running long enough for the 2 ms timer to catch it.
    writeRandomProfileFile(QStringLiteral("abcd.default/cache.bin"), 12 * 1024 * 1024);
    // The blank tests the quoting and the letters outside ASCII test the encoding on the way to
    // 7z.
    const QString password = QStringLiteral("Pä55 wörd€x");
    // The password goes in as a quoted switch inside the argument string; the runner has to take
    // it out and pass it on by standard input.
    const QString passwordSwitch = QStringLiteral(" -p\"%1\" ").arg(password);
    const QString backupFile = root->filePath(QStringLiteral("secret.cvn"));
    form->BackupFileEdit->setText(backupFile);

    QList<QByteArray> seen;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (const qint64 pid : ChildProcesses())
            // Only once exec has run: a fork not yet exec'd still shows this test's own line.
            if (const QByteArray line = CommandLineOf(pid); line.split('\0')[0].endsWith("/7z"))
                seen.append(line);
    });
    // The timer ticks inside RunArchiver, which keeps events turning while 7z works.
    watch.start(2);
    QVERIFY(run(0,
                archiver::BackupArguments(U16(backupFile), U16(profiles), u"", U16(passwordSwitch)),
                false));
    watch.stop();
    QCOMPARE(progressText(), QStringLiteral("Done."));

    // Without this check the loop below would pass on an empty list and prove nothing.
    QVERIFY2(!seen.isEmpty(), "the archiver was never seen running");
    for (const QByteArray& line : seen) {
        QVERIFY2(!line.contains(password.toUtf8()), line.constData());
        QVERIFY(line.split('\0').contains("-p")); // asked for the password on standard input
    }
    QCOMPARE(runReal7z({QStringLiteral("t"), QStringLiteral("-p") + password, backupFile}), 0);
    // Exit code 2 for a wrong password shows that the data is really encrypted; the line before
    // would also pass on a plain archive.
    QCOMPARE(runReal7z({QStringLiteral("t"), QStringLiteral("-pwrong"), backupFile}), 2);

    // Test and extract through the runner, with the password on standard input.
    boxes.clear();
    // Removed so that only the extract run can bring it back, at its full size.
    QVERIFY(QFile::remove(profiles + QStringLiteral("/abcd.default/cache.bin")));
    QVERIFY(run(1, archiver::TestArguments(U16(backupFile), U16(passwordSwitch)), true));
    QVERIFY(run(1, archiver::ExtractArguments(U16(profiles), U16(backupFile), U16(passwordSwitch)),
                false));
    QCOMPARE(progressText(), QStringLiteral("Done."));
    QCOMPARE(QFileInfo(profiles + QStringLiteral("/abcd.default/cache.bin")).size(),
             12 * 1024 * 1024);

    // A wrong password fails promptly with the restore's failure texts.
    boxes.clear();
    HangGuard guard(60);
    QVERIFY(!run(1, archiver::TestArguments(U16(backupFile), u" -p\"wrong one\" "), true));
    QVERIFY(!guard.fired());
    QCOMPARE(progressText(), QStringLiteral("Error."));
    // The list was cleared before this run, so the single box belongs to the wrong password.
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].box.text, QStringLiteral("Can not restore this backup file."));
}

// With no password given, standard input is closed at once, so 7z cannot
// wait for one: the test fails within seconds instead of hanging.
void TestArchiverRun::encryptedBackupTestedWithoutPassword() {
    // The archive is locked by 7z directly, so that the runner meets a password it was never told
    // about.
    const QString backupFile = makeArchive(QStringLiteral("locked.cvn"), QStringLiteral("s3cret"));
    QVERIFY(!backupFile.isEmpty());
    HangGuard guard(60);
    QVERIFY(!run(1, archiver::TestArguments(U16(backupFile), u""), true));
    QVERIFY2(!guard.fired(), "7z waited for a password");
    QCOMPARE(progressText(), QStringLiteral("Error."));
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].box.text, QStringLiteral("Can not restore this backup file."));
}

// During a long run the event loop keeps turning and the bar follows 7z's
// percentage; it is hidden before and after.
void TestArchiverRun::progressBarMovesDuringALongRun() {
    // 32 MiB of noise makes the run last for many 10 ms samples.
    writeRandomProfileFile(QStringLiteral("abcd.default/big.bin"), 32 * 1024 * 1024);
    const QString backupFile = root->filePath(QStringLiteral("big.cvn"));
    form->BackupFileEdit->setText(backupFile);
    form->PageControl->setCurrentIndex(0);
    QVERIFY(form->BackupProgressBar->isHidden());

    // A set keeps each percentage once, so its size counts how often the bar really moved, not how
    // often it was looked at.
    QSet<int> values;
    int turnsWhileVisible = 0;
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, [&] {
        // isVisible is true only when the window is shown as well, while isHidden looks at the
        // bar's own flag. That is why this test shows the form and the others can do without.
        if (form->BackupProgressBar->isVisible()) {
            ++turnsWhileVisible;
            values.insert(form->BackupProgressBar->value());
            QCOMPARE(form->BackupProgressBar->maximum(), 100);
        }
    });
    sample.start(10);
    form->show();
    QVERIFY(form->RunArchiver(archiver::BackupArguments(U16(backupFile), U16(profiles), u"", u""),
                              false));
    sample.stop();

    // Three different values rule out a bar that just jumps from 0 to 100.
    QVERIFY2(values.size() >= 3, qPrintable(QStringLiteral("values seen: %1").arg(values.size())));
    QVERIFY(turnsWhileVisible >= 3);
    QVERIFY(form->BackupProgressBar->isHidden());
    QVERIFY(form->RestoreProgressBar->isHidden());
}

void TestArchiverRun::installationCheck_data() {
    // The change text is a command for installationCheck(), which compares it whole or by its
    // first word; an empty one leaves the installation as it was.
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("installed");
    QTest::newRow("both present, probe matches") << "" << true;
    QTest::newRow("7z missing") << "remove 7z" << false;
    QTest::newRow("7z and 7z.so missing") << "remove both" << false;
    QTest::newRow("7z.so missing") << "remove 7z.so" << false;
    QTest::newRow("7z.so a folder") << "7z.so folder" << false;
    // This row and the next mark the border: a file cut to 8192 bytes still passes and one byte
    // less fails.
    QTest::newRow("7z of 8191 bytes") << "truncate 8191" << false;
    QTest::newRow("7z of 8192 bytes") << "truncate 8192" << true;
    // One row for each probe position, so that a check which skipped one of them would be noticed.
    for (int i = 0; i < 4; ++i)
        QTest::addRow("probe byte %d changed", i) << QStringLiteral("flip %1").arg(i) << false;
    // Opening works, reading at offset 4096 of this process's memory fails.
    QTest::newRow("7z unreadable") << "7z unreadable" << false;
    QTest::newRow("7z cannot be opened") << "7z socket" << false;
    QTest::newRow("7z a folder") << "7z folder" << false;
}

void TestArchiverRun::installationCheck() {
    QFETCH(QString, change);
    QFETCH(bool, installed);
    const QString exe = programDir + QStringLiteral("7z");
    const QString library = programDir + QStringLiteral("7z.so");
    // The blank in "7z " matters: it matches "7z folder" but not "7z.so folder", where the program
    // must stay and only the library is replaced.
    if (change == QLatin1String("remove 7z") || change == QLatin1String("remove both") ||
        change.startsWith(QLatin1String("7z ")))
        QVERIFY(QFile::remove(exe));
    if (change == QLatin1String("remove 7z.so") || change == QLatin1String("remove both") ||
        change == QLatin1String("7z.so folder"))
        QVERIFY(QFile::remove(library));
    if (change == QLatin1String("7z.so folder"))
        QVERIFY(QDir().mkdir(library));
    // The part after the blank is the new size, so "truncate 8191" gives 8191.
    if (change.startsWith(QLatin1String("truncate")))
        QVERIFY(QFile::resize(exe, change.section(u' ', 1).toInt()));
    if (change.startsWith(QLatin1String("flip"))) {
        QFile file(exe);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // A probe position counts from the start of the block, so the block's offset is added to
        // get the place in the file.
        const qint64 at = qint64(archiver::kProbeBlockOffset) +
                          qint64(archiver::kProbePositions[change.section(u' ', 1).toInt()]);
        QVERIFY(file.seek(at));
        const char byte = file.read(1)[0];
        // Reading moved the position one byte on; without this second seek the next byte would be
        // overwritten.
        QVERIFY(file.seek(at));
        // Flipping one bit changes the byte whatever it held, as 0x41 becomes 0x61, so the row
        // cannot pass by chance.
        QCOMPARE(file.write(QByteArray(1, char(byte ^ 0x20))), 1);
    }
    // link makes a symbolic link, and /proc/self is resolved by whoever opens it, so the form ends
    // up reading this test program's own memory.
    if (change == QLatin1String("7z unreadable"))
        QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), exe));
    if (change == QLatin1String("7z socket"))
        QVERIFY(MakeSocket(exe));
    if (change == QLatin1String("7z folder"))
        QVERIFY(QDir().mkdir(exe));

    // Each kind of damage must end in the same single box, so the user sees one text whatever is
    // broken.
    QCOMPARE(form->CheckInstallation(), installed);
    if (installed) {
        QCOMPARE(boxes.size(), 0);
    } else {
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].box.kind, BoxKind::Error);
        QCOMPARE(boxes[0].box.text, QStringLiteral("Error, you need to reinstall the software."));
        QCOMPARE(boxes[0].box.buttons, BoxButtons(BoxButton::OK));
    }
}

// Creates the application object that widgets, cursors and timers need before any test runs.
QTEST_MAIN(TestArchiverRun)
#include "TestArchiverRun.moc"

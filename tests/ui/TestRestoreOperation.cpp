// The Restore button, driven through the window's controls with the real
// 7-Zip and the real Firefox profiles fixture.
#include "OperationWindowKit.h"

using namespace kit;

namespace {

// Finds a control by object name and type. Asking for a plain QWidget, as LockedControls() does,
// accepts a control of whatever kind.
template <class T> T* Control(TBackupForm& form, const char* name) {
    T* control = form.findChild<T*>(QString::fromLatin1(name));
    Q_ASSERT(control);
    return control;
}

// The controls that a restore disables while it runs. refusals() checks that none of them changes,
// lockAndUnlock() that each is disabled and then enabled again.
QList<QWidget*> LockedControls(TBackupForm& form) {
    return {Control<QWidget>(form, "PageControl"), Control<QWidget>(form, "RestoreFileButton"),
            Control<QWidget>(form, "RestoreFileEdit"),
            Control<QWidget>(form, "RestorePasswordCheckBox"),
            Control<QWidget>(form, "RestorePasswordEdit")};
}

// Names the Active group, so the answer does not depend on whether the field is disabled or its
// window inactive at that moment.
QColor BaseColour(QWidget* edit) {
    return edit->palette().color(QPalette::Active, QPalette::Base);
}

const QString kBackupDone = QStringLiteral("Create a Firefox backup completed successfully.");
const QString kRestoreDone = QStringLiteral("Restore the Firefox backup completed successfully.");
const QString kCannotRestore = QStringLiteral("Can not restore this backup file.");

// Backs the sandbox's profiles folder up through the Backup page.
void Backup(TBackupForm& form, const QString& name, const QString& password = {},
            const QList<const char*>& unticked = {}) {
    // Collects the backup's own box and ends with this function. The tests make their Boxes after
    // calling Backup(), so they count only what the restore shows.
    Boxes boxes;
    boxes.confirmAnswer = BoxButton::Yes;
    Control<QTabWidget>(form, "PageControl")->setCurrentIndex(0);
    Control<QLineEdit>(form, "BackupFileEdit")->setText(name);
    // An empty password unticks the box, so the same call makes plain and encrypted backups.
    Control<QCheckBox>(form, "BackupPasswordCheckBox")->setChecked(!password.isEmpty());
    Control<QLineEdit>(form, "BackupPasswordEdit1")->setText(password);
    Control<QLineEdit>(form, "BackupPasswordEdit2")->setText(password);
    // Only ever unticks: the items stay off on this form for later backups too.
    for (const char* item : unticked)
        Control<QCheckBox>(form, item)->setChecked(false);
    Press(Control<QPushButton>(form, "BackupButton"));
    // A failure here is recorded but returns only from this helper; the calling test goes on.
    QCOMPARE(boxes.Texts(), QStringList{kBackupDone});
}

// Types the name and the password on the Restore page and presses Restore.
qint64 Restore(TBackupForm& form, const QString& name, const QString& password = {}) {
    // The name goes in exactly as given, blanks included, so that trimming is left to the form.
    // The result is the time that Press() returns, which roundTrip() prints as milliseconds.
    Control<QTabWidget>(form, "PageControl")->setCurrentIndex(1);
    Control<QLineEdit>(form, "RestoreFileEdit")->setText(name);
    Control<QCheckBox>(form, "RestorePasswordCheckBox")->setChecked(!password.isEmpty());
    Control<QLineEdit>(form, "RestorePasswordEdit")->setText(password);
    return Press(Control<QPushButton>(form, "RestoreButton"));
}

// Changes the profiles folder: one file altered, one deleted, one profile gone.
void ChangeProfiles(const Sandbox& sandbox) {
    // Each change needs something different from a restore: overwriting a file, bringing one back,
    // and building a whole folder again.
    const fs::path profiles = P(sandbox.Profiles());
    std::ofstream(profiles / "profiles.ini", std::ios::trunc) << "changed";
    fs::remove(profiles / "ylojbzti.default-esr" / "prefs.js");
    fs::remove_all(profiles / "p7tcuzx9.default");
}

// One refused press: the state of the sandbox, what is typed, and what must be seen afterwards.
// The defaults describe a sandbox with nothing wrong, so a row sets only what differs. In typed,
// text and fileAfter, %1 is replaced by the sandbox folder when the row runs.
struct Refusal {
    Refusal(const char* name, QString typedName) : row(name), typed(std::move(typedName)) {}

    const char* row;
    QString typed; // %1: the sandbox folder
    bool profilesExist = true;
    bool quoteInHome = false;
    bool browserOpen = false;
    bool removeLibrary = false;
    bool backupFile = true; // %1/r.cvn exists
    QString password;       // ticks the password box when not empty
    BoxKind kind = BoxKind::Error;
    QString text;
    BoxButtons buttons = BoxButton::No;
    QString fileAfter;
    // Compared only when password is not empty.
    QString passwordAfter;
};

const std::vector<Refusal>& Refusals() {
    static const std::vector<Refusal> rows = [] {
        std::vector<Refusal> r;
        // The reference points into the vector, and the next push_back may move the elements. Each
        // row must therefore be finished before add is called again.
        const auto add = [&r](const char* name, QString typed, BoxKind kind, QString text,
                              QString fileAfter) -> Refusal& {
            Refusal row(name, std::move(typed));
            row.kind = kind;
            row.text = std::move(text);
            row.fileAfter = std::move(fileAfter);
            r.push_back(std::move(row));
            return r.back();
        };
        // The name keeps its blanks: the browser is looked for before anything is trimmed.
        add("browser open", QStringLiteral("  %1/r.cvn  "), BoxKind::Information,
            QStringLiteral("Please close the Firefox before backup or restore."),
            QStringLiteral("  %1/r.cvn  "))
            .browserOpen = true;
        // Two things are wrong here, the folder and the empty name. The expected text is the
        // folder's, so that check comes first.
        Refusal& missing =
            add("profiles missing, name empty", QString(), BoxKind::Error,
                QStringLiteral("Error, can not find the Firefox profile folder."), QString());
        missing.profilesExist = false;
        missing.password = QStringLiteral(" a "); // the rules have not run
        missing.passwordAfter = missing.password;
        // The refusal is about the folder, yet the name comes back trimmed, so trimming has
        // happened by then, unlike in the browser row.
        add("quote in profiles folder", QStringLiteral(" %1/r.cvn"), BoxKind::Error,
            QStringLiteral("Error, the Firefox profile folder has quotes in its name."),
            QStringLiteral("%1/r.cvn"))
            .quoteInHome = true;
        // Blanks and a tab trim to nothing, which counts as no file chosen.
        add("name of blanks", QStringLiteral(" \t "), BoxKind::Information,
            QStringLiteral("Please select one backup file to restore."), QString());
        // No file of this name exists either, so the text shows that quotes are looked for before
        // the file is.
        add("quote in name", QStringLiteral(" %1/r\".cvn "), BoxKind::Error,
            QStringLiteral("Do not use quotes in the file name."), QStringLiteral("%1/r\".cvn"));
        // The message quotes the trimmed name, not the one typed.
        add("file missing", QStringLiteral(" %1/none.cvn "), BoxKind::Information,
            QStringLiteral("The file \"%1/none.cvn\" not exists."), QStringLiteral("%1/none.cvn"));
        // Existing is not enough: a folder gets the same answer as a missing file.
        add("name of a folder", QStringLiteral("%1/home"), BoxKind::Information,
            QStringLiteral("The file \"%1/home\" not exists."), QStringLiteral("%1/home"));
        Refusal& shortPassword =
            add("password short after trim", QStringLiteral("%1/r.cvn"), BoxKind::Error,
                QStringLiteral("You should enter a strong password, between 3 and 16 characters."),
                QStringLiteral("%1/r.cvn"));
        // Five characters as typed but two after trimming, so the minimum of 3 applies to the
        // trimmed password.
        shortPassword.password = QStringLiteral("  ab ");
        shortPassword.passwordAfter = QStringLiteral("ab");
        Refusal& quotePassword =
            add("password with quote", QStringLiteral("%1/r.cvn"), BoxKind::Error,
                QStringLiteral("Do not use quotes in your password."), QStringLiteral("%1/r.cvn"));
        // Trimmed, this is a\"b with three characters: long enough, so only the quote can be the
        // reason for the refusal.
        quotePassword.password = QStringLiteral(" a\"b ");
        quotePassword.passwordAfter = QStringLiteral("a\"b");
        Refusal& library =
            add("archiver library missing", QStringLiteral("%1/r.cvn"), BoxKind::Error,
                QStringLiteral("Error, you need to reinstall the software."),
                QStringLiteral("%1/r.cvn"));
        library.removeLibrary = true;
        // Unlike the rows above, which have the default No button, this box has an OK button.
        library.buttons = BoxButton::OK;
        return r;
    }();
    return rows;
}

} // namespace

class TestRestoreOperation : public QObject {
    Q_OBJECT

private slots:
    void refusals_data();
    void refusals();
    void roundTrip();
    void passwords_data();
    void passwords();
    void names_data();
    void names();
    void lockAndUnlock_data();
    void lockAndUnlock();
};

void TestRestoreOperation::refusals_data() {
    QTest::addColumn<int>("row");
    // The column holds an index into Refusals(), so the struct itself need not be known to Qt's
    // meta-type system.
    for (std::size_t i = 0; i < Refusals().size(); ++i)
        QTest::newRow(Refusals()[i].row) << int(i);
}

void TestRestoreOperation::refusals() {
    QFETCH(int, row);
    const Refusal& r = Refusals()[std::size_t(row)];
    Sandbox sandbox;
    const QString folder = sandbox.root.path();
    // Takes the text by value because replace() changes the string it is called on; the shared row
    // keeps its %1 for other runs.
    const auto fill = [&](QString text) { return text.replace(QStringLiteral("%1"), folder); };
    // Must come before the fixture is unpacked and the form is built, as both have to use the home
    // with the quote in its name.
    if (r.quoteInHome) {
        sandbox.home = sandbox.File(QStringLiteral("ho\"me"));
        Sandbox::UseHome(sandbox.home);
    }
    if (r.profilesExist)
        sandbox.UnpackFixture();
    // Plain text and no archive: a press that got past the checks and ran the archiver on it could
    // not succeed. The row's own text therefore shows that the refusal came earlier.
    if (r.backupFile) {
        QFile file(sandbox.File(QStringLiteral("r.cvn")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not looked at before the runs");
    }
    if (r.removeLibrary)
        QVERIFY(QFile::remove(sandbox.program + QStringLiteral("/7z.so")));
    // Lives until the end of the test, so the profile is still in use at the moment of the press.
    std::unique_ptr<ProfileInUse> browser;
    if (r.browserOpen) {
        browser = std::make_unique<ProfileInUse>(P(sandbox.Profiles()) / "ylojbzti.default-esr");
        QVERIFY(browser->held);
    }

    TBackupForm form(sandbox.ExecutablePath());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    Control<QTabWidget>(form, "PageControl")->setCurrentIndex(1);
    auto* fileEdit = Control<QLineEdit>(form, "RestoreFileEdit");
    auto* label = Control<QLabel>(form, "RestoreLabel");
    fileEdit->setText(fill(r.typed));
    if (!r.password.isEmpty()) {
        Control<QCheckBox>(form, "RestorePasswordCheckBox")->setChecked(true);
        Control<QLineEdit>(form, "RestorePasswordEdit")->setText(r.password);
    }

    Boxes boxes;
    // Set up after the fields are filled and the password box is ticked, so that only changes made
    // by the press itself are counted.
    EnabledChanges changes(LockedControls(form));
    const QString labelBefore = label->text();
    const Tree before = Snapshot(P(folder));

    Press(Control<QPushButton>(form, "RestoreButton"));

    QCOMPARE(int(boxes.shown.size()), 1);
    QCOMPARE(boxes.shown[0].text, fill(r.text));
    QCOMPARE(boxes.shown[0].kind, r.kind);
    QCOMPARE(boxes.shown[0].buttons, r.buttons);
    QCOMPARE(fileEdit->text(), fill(r.fileAfter));
    if (!r.password.isEmpty())
        QCOMPARE(Control<QLineEdit>(form, "RestorePasswordEdit")->text(), r.passwordAfter);
    // Compares a count of changes and not just the final state, so a control that was locked and
    // released again within the press would show up.
    QCOMPARE(changes.count, 0);
    QCOMPARE(label->text(), labelBefore);
    // Covers the whole sandbox folder, not just the profiles: a refused press leaves no temporary
    // file behind either.
    QVERIFY(Snapshot(P(folder)) == before);
}

void TestRestoreOperation::roundTrip() {
    Sandbox sandbox;
    sandbox.UnpackFixture();
    const Tree original = Snapshot(P(sandbox.Profiles()));
    TBackupForm form(sandbox.ExecutablePath());
    const QString name = sandbox.File(QStringLiteral("profiles.cvn"));
    QElapsedTimer timer;
    timer.start();
    // The three unticked items are the ones looked for in vain further down: cookies.sqlite,
    // key4.db and .parentlock.
    Backup(form, name, {}, {"CookiesCheckBox", "SavedPasswordsCheckBox", "ParentLockCheckBox"});
    const qint64 backupTime = timer.elapsed();
    const auto entries = ArchiveEntries(sandbox.program, name);

    // Everything goes, then comes back from the backup alone.
    ChangeProfiles(sandbox);
    fs::remove_all(P(sandbox.Profiles()));
    // The folder itself has to exist, though empty: a restore without a profiles folder is
    // refused, as the table above shows.
    fs::create_directory(P(sandbox.Profiles()));
    Boxes boxes;
    // The blanks around the name must be gone from the field afterwards.
    const qint64 restoreTime = Restore(form, QStringLiteral("  ") + name + u' ');
    QCOMPARE(boxes.Texts(), QStringList{kRestoreDone});
    QCOMPARE(boxes.shown[0].kind, BoxKind::Information);
    QCOMPARE(Control<QLabel>(form, "RestoreLabel")->text(), QStringLiteral("Done."));
    QCOMPARE(Control<QLineEdit>(form, "RestoreFileEdit")->text(), name);

    // What the archive holds comes back exactly: contents, modes, links.
    // Folders that the archive holds only through their contents come back
    // as plain folders.
    const Tree restored = Snapshot(P(sandbox.Profiles()));
    std::set<std::u16string> expectedPaths;
    // Adds each entry with the folders above it: ylojbzti.default-esr/prefs.js gives that path and
    // ylojbzti.default-esr. The walk ends at the empty path, which requires relative entries,
    // since the parent of a root folder is that root itself.
    for (const auto& entry : entries)
        for (fs::path part = entry; !part.empty(); part = part.parent_path())
            expectedPaths.insert(part.u16string());
    std::set<std::u16string> restoredPaths;
    for (const auto& [path, entry] : restored) {
        restoredPaths.insert(path);
        // A folder without an entry of its own in the archive has no stored mode to compare, so
        // only its path is checked, further down.
        if (!entries.contains(path))
            continue;
        // Checked before at(), which would throw for a path that is not there.
        QVERIFY2(original.contains(path), qPrintable(QString::fromStdU16String(path)));
        QVERIFY2(original.at(path) == entry, qPrintable(QString::fromStdU16String(path)));
    }
    // Equal sets work in both directions: nothing from the archive is missing, and nothing else
    // has appeared.
    QCOMPARE(Describe(restoredPaths), Describe(expectedPaths));
    for (const char16_t* gone :
         {u"ylojbzti.default-esr/cookies.sqlite", u"ylojbzti.default-esr/key4.db",
          u"ylojbzti.default-esr/.parentlock"})
        QVERIFY(!restored.contains(gone));
    for (const char16_t* kept :
         {u"ylojbzti.default-esr/places.sqlite", u"ylojbzti.default-esr/places.sqlite-wal",
          u"ylojbzti.default-esr/prefs.js", u"p7tcuzx9.default/times.json", u"profiles.ini"})
        QVERIFY2(restored.contains(kept), qPrintable(QString::fromStdU16String(kept)));

    qInfo("fixture round trip: backup %lld ms, test and restore %lld ms, archive %lld bytes "
          "(profiles folder %lld entries)",
          backupTime, restoreTime, QFileInfo(name).size(), qlonglong(original.size()));
}

void TestRestoreOperation::passwords_data() {
    QTest::addColumn<QString>("given");
    QTest::addColumn<bool>("restored");
    // The backup is made with the same password without the blanks, so this row passes only if the
    // form trims what is typed.
    QTest::newRow("right") << QStringLiteral("  pässwörd 😀 ") << true;
    // Differs from the right password in its last character alone, which lies outside ASCII: a
    // password cut or garbled on its way to the archiver would show here.
    QTest::newRow("wrong") << QStringLiteral("pässwörd 😁") << false;
    // An empty password leaves the box unticked, so the form is not told that the backup needs
    // one.
    QTest::newRow("none") << QString() << false;
}

void TestRestoreOperation::passwords() {
    QFETCH(QString, given);
    QFETCH(bool, restored);
    Sandbox sandbox;
    sandbox.UnpackFixture();
    const Tree original = Snapshot(P(sandbox.Profiles()));
    TBackupForm form(sandbox.ExecutablePath());
    const QString name = sandbox.File(QStringLiteral("secret.cvn"));
    Backup(form, name, QStringLiteral("pässwörd 😀"));
    QProcess check; // the contents are encrypted: a wrong password fails the archiver's own test
    // Runs the archiver directly, so the encryption is shown without relying on the form. The --
    // ends the switches, so the name after it is taken as a file name.
    check.start(sandbox.program + QStringLiteral("/7z"),
                {QStringLiteral("t"), QStringLiteral("-pwrong"), QStringLiteral("--"), name});
    // With its input closed, the archiver cannot sit waiting for an answer, which matters because
    // the wait below has no time limit.
    check.closeWriteChannel();
    QVERIFY(check.waitForFinished(-1));
    // 2 is 7-Zip's exit code for a fatal error.
    QCOMPARE(check.exitCode(), 2);

    ChangeProfiles(sandbox);
    // Taken after the changes, so it differs from the original. A restore that extracted even one
    // of the missing files would no longer match it.
    const Tree changed = Snapshot(P(sandbox.Profiles()));
    Boxes boxes;
    // Neither a wrong password nor a missing one may leave the archiver
    // waiting for a password: the press ends with the error.
    Restore(form, name, given);
    if (restored) {
        QCOMPARE(boxes.Texts(), QStringList{kRestoreDone});
        QVERIFY(Snapshot(P(sandbox.Profiles())) == original);
    } else {
        QCOMPARE(boxes.Texts(), QStringList{kCannotRestore});
        QCOMPARE(boxes.shown[0].kind, BoxKind::Error);
        QCOMPARE(boxes.shown[0].buttons, BoxButtons(BoxButton::OK));
        QCOMPARE(Control<QLabel>(form, "RestoreLabel")->text(), QStringLiteral("Error."));
        QVERIFY(Snapshot(P(sandbox.Profiles())) == changed); // nothing extracted
    }
}

void TestRestoreOperation::names_data() {
    QTest::addColumn<QString>("name"); // relative to the sandbox, which is the current folder
    QTest::newRow("non-ASCII") << QStringLiteral("Sicherung Ünïcødé 备份 😀.cvn");
    // -sdel is a real 7-Zip switch, one that deletes files after archiving. The name must reach
    // the archiver as a file name all the same.
    QTest::newRow("switch-like") << QStringLiteral("-sdel.cvn");
    QTest::newRow("switch-like in folder") << QStringLiteral("-r/-y.cvn");
    // 4000 characters of path, in folders of 200 (a name is at most 255 bytes).
    QString deep = QStringLiteral("long");
    // Starts at 4 characters and grows by 201 a step, stopping at the first length of 3790 or
    // more: 19 steps give 4 + 3819 = 3823.
    while (deep.size() < 4000 - 210)
        deep += u'/' + QString(200, u'x');
    // Fills up to exactly 4000: 3823 for the folders, 1 for the slash, 4000 - 3823 - 5 = 172 times
    // n, and 4 for the extension. The 5 stands for the slash and the extension.
    QTest::newRow("4000 characters")
        << deep + u'/' + QString(4000 - deep.size() - 5, u'n') + QStringLiteral(".cvn");
}

void TestRestoreOperation::names() {
    QFETCH(QString, name);
    Sandbox sandbox;
    sandbox.UnpackFixture();
    const Tree original = Snapshot(P(sandbox.Profiles()));
    const QString current = QDir::currentPath();
    // The names are relative, so the sandbox has to be the current folder during both the backup
    // and the restore.
    QDir::setCurrent(sandbox.root.path());
    // For a name without a folder the path is \".\", which exists already.
    QVERIFY(QDir().mkpath(QFileInfo(name).path()));
    const QString full = sandbox.File(name);

    TBackupForm form(sandbox.ExecutablePath());
    Backup(form, name);
    ChangeProfiles(sandbox);
    Boxes boxes;
    Restore(form, name);
    // Put back before the comparisons, since a failed one returns at once and would leave later
    // rows in a deleted folder.
    QDir::setCurrent(current);

    QCOMPARE(boxes.Texts(), QStringList{kRestoreDone});
    // The field keeps the relative name as typed and is not rewritten to a full path.
    QCOMPARE(Control<QLineEdit>(form, "RestoreFileEdit")->text(), name);
    // Uses the full path because the relative one no longer resolves after the current folder has
    // been put back.
    QVERIFY(QFileInfo(full).size() > 0);
    QVERIFY(Snapshot(P(sandbox.Profiles())) == original);
}

void TestRestoreOperation::lockAndUnlock_data() {
    QTest::addColumn<QString>("outcome");
    QTest::newRow("success") << QStringLiteral("success");
    QTest::newRow("failure") << QStringLiteral("failure");
    QTest::newRow("exception") << QStringLiteral("exception");
}

void TestRestoreOperation::lockAndUnlock() {
    QFETCH(QString, outcome);
    Sandbox sandbox;
    sandbox.UnpackFixture();
    TBackupForm form(sandbox.ExecutablePath());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QString name = sandbox.File(QStringLiteral("r.cvn"));
    Backup(form, name, QStringLiteral("secret"));
    if (outcome == QStringLiteral("failure")) {
        QFile file(name); // damaged: the test run fails
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Overwrites 64 bytes from offset 40 in place. ReadWrite does not truncate, so the file is
        // still there with its start intact, and the press gets past the check for a missing file.
        file.seek(40);
        file.write(QByteArray(64, '\xAA'));
    }
    auto* fileEdit = Control<QLineEdit>(form, "RestoreFileEdit");
    // Read before the press, as the colour to which both fields must return.
    const QColor window = BaseColour(fileEdit);
    const QList<QWidget*> controls = LockedControls(form);

    Boxes boxes;
    QList<bool> duringRun;
    QColor duringColour;
    // Called while a box is being answered, which is a moment when the operation has not yet
    // released its controls. That makes it the place to look at the locked state.
    boxes.onBox = [&](const ShownBox& box) {
        // Only the first box is sampled. In the exception case a second box reports the error, and
        // it must neither add to the list nor throw again.
        if (!duringRun.isEmpty())
            return;
        for (QWidget* control : controls)
            duringRun << OwnEnabled(control);
        duringColour = BaseColour(fileEdit);
        // Thrown out of the success box, so the exception passes through the form's code while the
        // controls are still locked.
        if (outcome == QStringLiteral("exception") && box.text == kRestoreDone)
            throw std::runtime_error("runner failed");
    };
    Restore(form, name, QStringLiteral("secret"));

    QStringList expected;
    if (outcome == QStringLiteral("failure"))
        expected << kCannotRestore;
    else
        expected << kRestoreDone;
    // The success box was already recorded when the exception was thrown, so both texts are
    // expected, in this order.
    if (outcome == QStringLiteral("exception"))
        expected << QStringLiteral("runner failed");
    QCOMPARE(boxes.Texts(), expected);

    // One false for each control. If no box had appeared the list would be empty, and the
    // comparison would fail as well.
    QCOMPARE(duringRun, QList<bool>(controls.size(), false));
    QVERIFY(duringColour != window);
    // Holds for all three outcomes: the controls are released after an error or an exception just
    // as after a success.
    for (QWidget* control : controls)
        QVERIFY2(OwnEnabled(control), qPrintable(control->objectName()));
    QCOMPARE(BaseColour(fileEdit), window);
    QCOMPARE(BaseColour(Control<QLineEdit>(form, "RestorePasswordEdit")), window);
    // The password stays in its field after the run, so the user need not type it again.
    QCOMPARE(Control<QLineEdit>(form, "RestorePasswordEdit")->text(), QStringLiteral("secret"));
}

QTEST_MAIN(TestRestoreOperation)
#include "TestRestoreOperation.moc"

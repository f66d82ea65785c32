// The Backup button, driven through the window's controls with the real
// 7-Zip and the real Firefox profiles fixture.
#include "OperationWindowKit.h"

#include <sys/resource.h>

using namespace kit;

namespace {

// Looks a control up by object name and type, so renaming a widget in the form breaks these tests.
// A wrong name or type gives null, which the assertion stops in debug builds.
template <class T> T* Control(TBackupForm& form, const char* name) {
    T* control = form.findChild<T*>(QString::fromLatin1(name));
    Q_ASSERT(control);
    return control;
}

// Every control that the lock disables, by name; the password entries follow
// their check box.
QList<QWidget*> LockedControls(TBackupForm& form) {
    // lockAndUnlock uses the length of this list and expects each widget here to be enabled after
    // the run. The two password entries are therefore only right in it once their check box is
    // ticked.
    QList<QWidget*> controls{Control<QWidget>(form, "PageControl"),
                             Control<QWidget>(form, "BackupFileButton"),
                             Control<QWidget>(form, "BackupFileEdit"),
                             Control<QWidget>(form, "BackupPasswordCheckBox"),
                             Control<QWidget>(form, "BackupPasswordEdit1"),
                             Control<QWidget>(form, "BackupPasswordEdit2")};
    // Direct children only: Qt disables anything nested deeper along with its parent, so those
    // widgets need no entry of their own.
    controls += Control<QGroupBox>(form, "BackupItemsGroupBox")
                    ->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    return controls;
}

// Reads the Active group whatever state the widget is in. A different colour then means the
// palette itself was changed, not that Qt switched to its Disabled group.
QColor BaseColour(QWidget* edit) {
    return edit->palette().color(QPalette::Active, QPalette::Base);
}

// 7-Zip's wildcard: "*" any run, "?" one character, the whole name.
bool Matches(std::u16string_view pattern, std::u16string_view name) {
    // An empty pattern matches only an empty name, which forces the match to cover the whole name.
    if (pattern.empty())
        return name.empty();
    // The star either ends here or swallows one more character and tries again. "cookies*.*"
    // against "cookies.sqlite": the first star takes nothing, the dot matches, the last star takes
    // "sqlite". Each call shortens the pattern or the name, so the recursion ends.
    if (pattern.front() == u'*')
        return Matches(pattern.substr(1), name) ||
               (!name.empty() && Matches(pattern, name.substr(1)));
    // Letters compare exactly, case included. The dot in a pattern is an ordinary character, so
    // "extensions*.*" does not match a folder called "extensions".
    return !name.empty() && (pattern.front() == u'?' || pattern.front() == name.front()) &&
           Matches(pattern.substr(1), name.substr(1));
}

// An entry is left out when it, or any folder above it, matches a pattern.
bool LeftOut(const std::u16string& entry, const std::vector<std::u16string>& patterns) {
    // Iterating a path yields its components, so each folder name is tested alone.
    // "x/sessionstore-backups/y" is left out because its middle part matches, although the file
    // name does not.
    for (const fs::path& part : fs::path(entry))
        for (const auto& pattern : patterns)
            if (Matches(pattern, part.u16string()))
                return true;
    return false;
}

// A small real archive with an entry of its own, standing for an earlier backup.
void WriteOldBackup(const QString& program, const QString& name) {
    // The folder and its marker vanish when this function returns, so the archiver has to be
    // finished by then.
    QTemporaryDir source;
    QFile marker(source.filePath(QStringLiteral("OLD-MARKER.txt")));
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.write("from the earlier backup");
    // Closing flushes the text to disk before the archiver reads the file.
    marker.close();
    QProcess zip;
    // "--" ends 7-Zip's switches, so what follows is taken as file names even if it starts with a
    // dash.
    zip.start(program + QStringLiteral("/7z"),
              {QStringLiteral("a"), QStringLiteral("--"), name, marker.fileName()});
    // With its input closed, the archiver reads end of file instead of waiting for an answer if it
    // asks something.
    zip.closeWriteChannel();
    QVERIFY(zip.waitForFinished(-1));
    QCOMPARE(zip.exitCode(), 0);
}

// A file that is missing or cannot be opened gives an empty array, the same result as an empty
// file.
QByteArray Contents(const QString& name) {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One row of the refusals test: how to set up the sandbox and window, which boxes must appear in
// which order, and what the entries must hold afterwards. Fields that a row leaves alone keep the
// defaults of an ordinary setup with no password.
struct Refusal {
    Refusal(const char* name, QString typedName) : row(name), typed(std::move(typedName)) {}

    const char* row;
    // Typed as is, with any blanks around it, since part of the test is whether those blanks get
    // trimmed.
    QString typed; // %1: the sandbox folder
    bool profilesExist = true;
    bool quoteInHome = false;
    bool browserOpen = false;
    bool removeLibrary = false;
    bool existingFile = false;
    // The answer given to a confirmation box; it matters only in rows with an existing file.
    BoxButton confirm = BoxButton::No;
    // Ticks the password check box and fills both entries. When false, the four password strings
    // of the row are not used.
    bool password = false;
    QString password1, password2;
    QList<std::tuple<BoxKind, QString, BoxButtons>> boxes; // %1 as above
    // The expected text of the file entry after the press. Left empty, it says that a name made of
    // blanks was trimmed to nothing.
    QString fileAfter;
    QString password1After, password2After;
};

const QString kOverwrite =
    QStringLiteral("The output file \"%1/old.cvn\" exists, do you want to overwrite it?");

QString LongFolder() {
    // Folders of 200 characters, nested, up to a name of 4092 bytes whose
    // aside name no longer fits the system's path limit.
    return QString(200, u'd');
}

// Built once on first use. refusals_data passes only an index and refusals looks the row up here
// again, so both must see the same list in the same order.
const std::vector<Refusal>& Refusals() {
    static const std::vector<Refusal> rows = [] {
        std::vector<Refusal> r;
        auto add = [&r](Refusal row) { r.push_back(std::move(row)); };
        Refusal browser{"browser open", QStringLiteral("  %1/b.cvn  ")};
        browser.browserOpen = true;
        browser.boxes = {{BoxKind::Information,
                          QStringLiteral("Please close the Firefox before backup or restore."),
                          BoxButton::No}};
        // The blanks around the name stay, which shows that the check for a running browser comes
        // before the name is trimmed.
        browser.fileAfter = browser.typed;
        add(browser);

        // Name, passwords and profile folder are all unusable, yet one box is expected. The folder
        // check must therefore win over the blank name and the password rules. The name has been
        // trimmed by then, since fileAfter stays empty.
        Refusal missing{"profiles missing, name blank", QStringLiteral(" \t ")};
        missing.profilesExist = false;
        missing.password = true;
        missing.password1 = QStringLiteral(" a ");
        missing.password2 = QStringLiteral(" b ");
        missing.boxes = {{BoxKind::Information,
                          QStringLiteral("Error, cannot find the Firefox profile folder."),
                          BoxButton::No}};
        missing.password1After = missing.password1; // the rules have not run
        missing.password2After = missing.password2;
        add(missing);

        Refusal quoteHome{"quote in profiles folder", QStringLiteral(" %1/b.cvn ")};
        quoteHome.quoteInHome = true;
        quoteHome.boxes = {
            {BoxKind::Error,
             QStringLiteral("Error, the Firefox profile folder has quotes in its name."),
             BoxButton::No}};
        // Trimmed, unlike in the browser row: this refusal comes after the name has been tidied.
        quoteHome.fileAfter = QStringLiteral("%1/b.cvn");
        add(quoteHome);

        Refusal blank{"name of blanks", QStringLiteral("   ")};
        blank.boxes = {{BoxKind::Information, QStringLiteral("Please select one backup file."),
                        BoxButton::No}};
        add(blank);

        // If the quotes went into a command line, the name would split and "-sdel" would become a
        // switch of its own, so the form must refuse it.
        Refusal quoteName{"quote in name", QStringLiteral(" %1/a\" -sdel \"b.cvn ")};
        quoteName.password = true;
        quoteName.password1 = quoteName.password2 = QStringLiteral(" ab ");
        quoteName.boxes = {
            {BoxKind::Error, QStringLiteral("Do not use quotes in the file name."), BoxButton::No}};
        quoteName.fileAfter = QStringLiteral("%1/a\" -sdel \"b.cvn");
        // The passwords keep their blanks, so the quote check on the name runs before the password
        // rules. " ab " would also be too short once trimmed, and no second box may report that.
        quoteName.password1After = quoteName.password2After = QStringLiteral(" ab ");
        add(quoteName);

        // Rows that get past the checks on profiles and file name and fail on the password. The
        // typed name has no blanks, so it stays as it was.
        const auto passwordRow = [](const char* name, QString one, QString two, QString message,
                                    QString oneAfter, QString twoAfter) {
            Refusal row{name, QStringLiteral("%1/b.cvn")};
            row.password = true;
            row.password1 = std::move(one);
            row.password2 = std::move(two);
            row.boxes = {{BoxKind::Error, std::move(message), BoxButton::No}};
            row.fileAfter = row.typed;
            row.password1After = std::move(oneAfter);
            row.password2After = std::move(twoAfter);
            return row;
        };
        const QString length =
            QStringLiteral("You should choose a strong password, between 3 and 16 characters.");
        const QString match = QStringLiteral("The passowrds you entered don't macth.");
        add(passwordRow("password empty", {}, {}, length, {}, {}));
        // Length counts after trimming: "  ab \t" is five characters as typed but two once
        // trimmed, below the minimum of three. The trimmed text is also written back to the
        // entries.
        add(passwordRow("password short after trim", QStringLiteral("  ab \t"),
                        QStringLiteral(" ab "), length, QStringLiteral("ab"),
                        QStringLiteral("ab")));
        add(passwordRow("passwords differ in case", QStringLiteral(" Secret "),
                        QStringLiteral("secret"), match, QStringLiteral("Secret"),
                        QStringLiteral("secret")));
        // Breaks two rules at once; the mismatch must be reported, so it is checked before the
        // quotes.
        add(passwordRow("passwords differ and quote", QStringLiteral("se\"cret"),
                        QStringLiteral("secret"), match, QStringLiteral("se\"cret"),
                        QStringLiteral("secret")));
        add(passwordRow("password with quote", QStringLiteral("se\"cret"),
                        QStringLiteral("se\"cret"),
                        QStringLiteral("Do not use quotes in your password."),
                        QStringLiteral("se\"cret"), QStringLiteral("se\"cret")));

        // Closing the box without an answer must count as No: the backup is given up and the old
        // file stays untouched.
        for (const auto& [name, answer] : {std::pair{"overwrite answered No", BoxButton::No},
                                           std::pair{"overwrite box closed", BoxButton::None}}) {
            Refusal row{name, QStringLiteral(" %1/old.cvn")};
            row.existingFile = true;
            row.confirm = answer;
            row.boxes = {{BoxKind::Confirmation, kOverwrite, BoxButton::Yes | BoxButton::No}};
            row.fileAfter = QStringLiteral("%1/old.cvn");
            add(row);
        }

        // The user agrees to overwrite, but the old file cannot be renamed, so an error follows
        // the question. The closing snapshot then proves that the old file is still in place under
        // its name.
        Refusal replace{"old file cannot be moved aside", QStringLiteral("%1/LONG/old.cvn")};
        replace.existingFile = true;
        replace.confirm = BoxButton::Yes;
        replace.boxes = {
            {BoxKind::Confirmation,
             QStringLiteral(
                 "The output file \"%1/LONG/old.cvn\" exists, do you want to overwrite it?"),
             BoxButton::Yes | BoxButton::No},
            {BoxKind::Error, QStringLiteral("Can not replace the file \"%1/LONG/old.cvn\"."),
             BoxButton::No}};
        replace.fileAfter = replace.typed;
        add(replace);

        Refusal library{"archiver library missing", QStringLiteral("%1/old.cvn")};
        // The question about overwriting comes first and the missing library is found only after a
        // Yes. The old file must still be there unchanged at the end.
        library.removeLibrary = true;
        library.existingFile = true;
        library.confirm = BoxButton::Yes;
        library.boxes = {{BoxKind::Confirmation, kOverwrite, BoxButton::Yes | BoxButton::No},
                         {BoxKind::Error,
                          QStringLiteral("Error, you need to reinstall the software."),
                          BoxButton::OK}};
        library.fileAfter = library.typed;
        add(library);
        return r;
    }();
    return rows;
}

} // namespace

class TestBackupOperation : public QObject {
    Q_OBJECT

private slots:
    void refusals_data();
    void refusals();
    void exclusionsAtEveryDepth();
    void overwrite_data();
    void overwrite();
    void failedRunKeepsOldFile();
    void lockAndUnlock_data();
    void lockAndUnlock();
    void switchLikeNameIsAFile();
};

void TestBackupOperation::refusals_data() {
    QTest::addColumn<int>("row");
    // The row's name labels the result in the test output; the index is the only data handed over.
    for (std::size_t i = 0; i < Refusals().size(); ++i)
        QTest::newRow(Refusals()[i].row) << int(i);
}

void TestBackupOperation::refusals() {
    QFETCH(int, row);
    const Refusal& r = Refusals()[std::size_t(row)];
    Sandbox sandbox;
    const QString folder = sandbox.root.path();
    const auto fill = [&](QString text) {
        // "%1/LONG" has to be replaced before plain "%1", or its prefix would be gone and the
        // longer pattern would never match.
        return text
            .replace(QStringLiteral("%1/LONG"),
                     [&] {
                         QString deep = folder;
                         // Sizes are in bytes, as the path limit is. The loop adds "/" and 200
                         // letters while at least one more letter still fits afterwards. A 20 byte
                         // folder grows by 20 such steps to 4040 bytes.
                         while (deep.toUtf8().size() + 201 + 8 + 2 <= 4092)
                             deep += u'/' + LongFolder();
                         // Fills up to 4084 bytes, so that "/old.cvn" with its 8 bytes makes 4092.
                         // From 4040 bytes that is a slash and 43 letters. This last part has
                         // between 1 and 201 letters, within the usual 255 byte limit for one
                         // name.
                         deep += u'/' + QString(4092 - 8 - deep.toUtf8().size() - 1, u'e');
                         return deep;
                     }())
            .replace(QStringLiteral("%1"), folder);
    };

    // The home is changed before the profile folder is created and the window built, so that both
    // meet the path with the quote in it.
    if (r.quoteInHome) {
        sandbox.home = sandbox.File(QStringLiteral("ho\"me"));
        Sandbox::UseHome(sandbox.home);
    }
    if (r.profilesExist)
        QVERIFY(QDir().mkpath(sandbox.Profiles() + QStringLiteral("/abc.default")));
    if (r.existingFile) {
        // Uses the expected name, not the typed one, because the file on disk must match the name
        // after trimming.
        const QString name = fill(r.fileAfter);
        QVERIFY(QDir().mkpath(QFileInfo(name).path()));
        WriteOldBackup(sandbox.program, name);
    }
    // Only after the old backup is written, since WriteOldBackup runs the archiver from this same
    // folder.
    if (r.removeLibrary)
        QVERIFY(QFile::remove(sandbox.program + QStringLiteral("/7z.so")));
    // Declared outside the block so that the profile stays held until the end of the test, through
    // the press.
    std::unique_ptr<ProfileInUse> browser;
    if (r.browserOpen) {
        browser = std::make_unique<ProfileInUse>(P(sandbox.Profiles()) / "abc.default");
        QVERIFY(browser->held);
    }

    TBackupForm form(sandbox.ExecutablePath());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto* fileEdit = Control<QLineEdit>(form, "BackupFileEdit");
    auto* label = Control<QLabel>(form, "BackupLabel");
    fileEdit->setText(fill(r.typed));
    if (r.password) {
        Control<QCheckBox>(form, "BackupPasswordCheckBox")->setChecked(true);
        Control<QLineEdit>(form, "BackupPasswordEdit1")->setText(r.password1);
        Control<QLineEdit>(form, "BackupPasswordEdit2")->setText(r.password2);
    }
    Control<QCheckBox>(form, "CookiesCheckBox")->setChecked(false);

    Boxes boxes;
    boxes.confirmAnswer = r.confirm;
    // Set up after the password box is ticked, because that tick enables the two password entries
    // and would be counted as a change.
    EnabledChanges changes(LockedControls(form));
    const QString labelBefore = label->text();
    // Taken once the sandbox and window are ready, so that any later difference comes from the
    // press.
    const Tree before = Snapshot(P(folder));

    Press(Control<QPushButton>(form, "BackupButton"));

    // Compared first, so that the loop below cannot index past the boxes that were shown.
    QCOMPARE(int(boxes.shown.size()), int(r.boxes.size()));
    for (int i = 0; i < r.boxes.size(); ++i) {
        const auto& [kind, text, buttons] = r.boxes[i];
        QCOMPARE(boxes.shown[std::size_t(i)].text, fill(text));
        QCOMPARE(boxes.shown[std::size_t(i)].kind, kind);
        QCOMPARE(boxes.shown[std::size_t(i)].buttons, buttons);
    }
    QCOMPARE(fileEdit->text(), fill(r.fileAfter));
    if (r.password) {
        QCOMPARE(Control<QLineEdit>(form, "BackupPasswordEdit1")->text(), r.password1After);
        QCOMPARE(Control<QLineEdit>(form, "BackupPasswordEdit2")->text(), r.password2After);
    }
    QCOMPARE(changes.count, 0);             // never locked
    QCOMPARE(label->text(), labelBefore);   // the runner never ran
    QVERIFY(Snapshot(P(folder)) == before); // nothing written, moved or deleted
}

void TestBackupOperation::exclusionsAtEveryDepth() {
    Sandbox sandbox;
    sandbox.UnpackFixture();
    // The state of the profiles before the two backups, compared again at the end.
    const Tree fixture = Snapshot(P(sandbox.Profiles()));
    TBackupForm form(sandbox.ExecutablePath());
    Boxes boxes;
    auto* fileEdit = Control<QLineEdit>(form, "BackupFileEdit");
    auto* button = Control<QPushButton>(form, "BackupButton");

    const QString everything = sandbox.File(QStringLiteral("everything.cvn"));
    fileEdit->setText(everything);
    const qint64 fullTime = Press(button);
    QCOMPARE(boxes.Texts(),
             QStringList{QStringLiteral("Create a Firefox backup completed successfully.")});

    // The patterns expected behind each check box. Folders and files without a dot need an entry
    // of their own: "bookmark*.*" does not match "bookmarkbackups", nor "sessionstore*.*" the
    // folder "sessionstore-backups".
    const std::vector<std::pair<const char*, std::vector<std::u16string>>> unticked = {
        {"BookmarkCheckBox", {u"bookmark*.*", u"bookmarkbackups"}},
        {"ExtensionsCheckBox", {u"extensions*.*", u"extensions"}},
        {"CookiesCheckBox", {u"cookies*.*"}},
        {"SessionStoreCheckBox", {u"sessionstore*.*", u"sessionstore-backups"}},
        {"SavedPasswordsCheckBox", {u"signons*.*", u"logins*.*", u"key4.db"}},
        {"LocalstoreCheckBox", {u"localstore*.*", u"xulstore.json"}},
        {"ParentLockCheckBox", {u"parent.lock", u".parentlock", u"lock"}},
    };
    std::vector<std::u16string> patterns;
    for (const auto& [name, itemPatterns] : unticked) {
        Control<QCheckBox>(form, name)->setChecked(false);
        patterns.insert(patterns.end(), itemPatterns.begin(), itemPatterns.end());
    }
    const QString partial = sandbox.File(QStringLiteral("partial.cvn"));
    fileEdit->setText(partial);
    // Drops the first run's box, so that the next check sees only the second.
    boxes.shown.clear();
    const qint64 partialTime = Press(button);
    QCOMPARE(boxes.Texts(),
             QStringList{QStringLiteral("Create a Firefox backup completed successfully.")});

    const auto all = ArchiveEntries(sandbox.program, everything);
    const auto kept = ArchiveEntries(sandbox.program, partial);
    // Guards against a comparison that passes because the archive or its listing is nearly empty.
    QVERIFY(all.size() > 50);
    // The full archive's entries are split by the patterns, and the partial archive must hold
    // exactly the unmatched ones. The checks on leftOut below make sure that the patterns really
    // removed something from this fixture.
    std::set<std::u16string> expected, leftOut;
    for (const auto& entry : all)
        (LeftOut(entry, patterns) ? leftOut : expected).insert(entry);
    QCOMPARE(Describe(kept), Describe(expected));

    // The fixture's current-day files are among what went, below the top level.
    for (const char16_t* gone :
         {u"ylojbzti.default-esr/cookies.sqlite", u"ylojbzti.default-esr/key4.db",
          u"ylojbzti.default-esr/xulstore.json", u"ylojbzti.default-esr/.parentlock",
          u"ylojbzti.default-esr/sessionstore-backups", u"ylojbzti.default-esr/bookmarkbackups"})
        QVERIFY2(leftOut.contains(gone), qPrintable(QString::fromStdU16String(gone)));
    QVERIFY(Snapshot(P(sandbox.Profiles())) == fixture); // a backup only reads

    // Times and size are only printed for information; no limit is checked.
    qInfo("fixture backup: %lld ms all items, %lld ms with seven unticked; archive %lld bytes",
          fullTime, partialTime, QFileInfo(everything).size());
}

void TestBackupOperation::overwrite_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("Yes") << true;
    QTest::newRow("No") << false;
}

void TestBackupOperation::overwrite() {
    QFETCH(bool, yes);
    Sandbox sandbox;
    sandbox.UnpackFixture();
    const QString name = sandbox.File(QStringLiteral("backup.cvn"));
    WriteOldBackup(sandbox.program, name);
    const QByteArray old = Contents(name);

    TBackupForm form(sandbox.ExecutablePath());
    Boxes boxes;
    boxes.confirmAnswer = yes ? BoxButton::Yes : BoxButton::No;
    Control<QLineEdit>(form, "BackupFileEdit")->setText(name);
    const auto listing = [&] { return QDir(sandbox.root.path()).entryList(QDir::Files); };
    // Already contains backup.cvn. A successful overwrite leaves the same list of names, and a
    // forgotten temporary file would add one.
    const QStringList filesBefore = listing();

    // Pressing twice asks twice: the first run has written the file.
    for (int press = 0; press < 2; ++press) {
        boxes.shown.clear();
        Press(Control<QPushButton>(form, "BackupButton"));
        const QString prompt = QStringLiteral("The output file \"") + name +
                               QStringLiteral("\" exists, do you want to overwrite it?");
        // After a No the question is the only box; after a Yes the success message follows it.
        QStringList expected{prompt};
        if (yes)
            expected << QStringLiteral("Create a Firefox backup completed successfully.");
        QCOMPARE(boxes.Texts(), expected);
        QCOMPARE(boxes.shown.front().kind, BoxKind::Confirmation);
        QCOMPARE(boxes.shown.front().buttons, BoxButton::Yes | BoxButton::No);
        QCOMPARE(listing(), filesBefore); // no file left aside
    }
    if (yes) {
        // A fresh archive: nothing of the old one merged into it.
        const auto entries = ArchiveEntries(sandbox.program, name);
        // 7-Zip's "a" command adds to an archive that already exists. The marker would survive
        // here if the old file were still under that name when the archiver ran.
        QVERIFY(!entries.contains(u"OLD-MARKER.txt"));
        QVERIFY(entries.contains(u"profiles.ini"));
    } else {
        // Compares the bytes, since a matching file name alone would not show that the content was
        // left alone.
        QCOMPARE(Contents(name), old);
    }
}

void TestBackupOperation::failedRunKeepsOldFile() {
    Sandbox sandbox;
    sandbox.UnpackFixture();
    const QString name = sandbox.File(QStringLiteral("backup.cvn"));
    WriteOldBackup(sandbox.program, name);
    // Holds the old backup as well as the profiles, so the last comparison covers both and would
    // also reveal a partial archive left behind.
    const Tree before = Snapshot(P(sandbox.root.path()));

    TBackupForm form(sandbox.ExecutablePath());
    Boxes boxes;
    boxes.confirmAnswer = BoxButton::Yes;
    Control<QLineEdit>(form, "BackupFileEdit")->setText(name);

    // The archiver inherits a file size limit far below the archive's size,
    // so its writing fails part way.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Only the soft limit is lowered. The hard limit stays, which lets an unprivileged process
    // raise the soft one again afterwards.
    rlimit small = saved;
    small.rlim_cur = 4096;
    // Going over the limit sends SIGXFSZ, which kills a process by default. An ignored signal
    // stays ignored in a started program, so the archiver sees a failed write instead and can
    // report it.
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    Press(Control<QPushButton>(form, "BackupButton"));
    // The limit goes back before the signal handling, so that this process cannot be killed for a
    // large write in between. Both are restored before the checks, which return early on failure.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);

    QCOMPARE(boxes.Texts(),
             (QStringList{QStringLiteral("The output file \"") + name +
                              QStringLiteral("\" exists, do you want to overwrite it?"),
                          QStringLiteral("Can not create backup file.")}));
    QVERIFY(Snapshot(P(sandbox.root.path())) == before);
}

void TestBackupOperation::lockAndUnlock_data() {
    QTest::addColumn<QString>("outcome");
    QTest::newRow("success") << QStringLiteral("success");
    QTest::newRow("failure") << QStringLiteral("failure");
    QTest::newRow("exception") << QStringLiteral("exception");
}

void TestBackupOperation::lockAndUnlock() {
    QFETCH(QString, outcome);
    Sandbox sandbox;
    sandbox.UnpackFixture();
    // A file where the archiver would need a folder makes it fail.
    QFile(sandbox.File(QStringLiteral("file"))).open(QIODevice::WriteOnly);
    // "file" is a regular file, so nothing can be created below it and the archiver fails for a
    // path that passes the form's own checks.
    const QString name = outcome == QStringLiteral("failure")
                             ? sandbox.File(QStringLiteral("file/b.cvn"))
                             : sandbox.File(QStringLiteral("b.cvn"));
    // Only this outcome starts from an existing backup, to show that it is put back after the
    // exception. The other two therefore expect no overwrite question.
    if (outcome == QStringLiteral("exception"))
        WriteOldBackup(sandbox.program, name);
    const QByteArray old = Contents(name);

    TBackupForm form(sandbox.ExecutablePath());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    Control<QLineEdit>(form, "BackupFileEdit")->setText(name);
    // Ticked before the run so that both password entries start enabled; otherwise the unlock
    // check at the end could not hold for them.
    Control<QCheckBox>(form, "BackupPasswordCheckBox")->setChecked(true);
    Control<QLineEdit>(form, "BackupPasswordEdit1")->setText(QStringLiteral("secret"));
    Control<QLineEdit>(form, "BackupPasswordEdit2")->setText(QStringLiteral("secret"));
    Control<QCheckBox>(form, "CookiesCheckBox")->setChecked(false);
    auto* fileEdit = Control<QLineEdit>(form, "BackupFileEdit");
    // The normal colour, read before the lock changes it.
    const QColor window = BaseColour(fileEdit);
    const QList<QWidget*> controls = LockedControls(form);

    Boxes boxes;
    boxes.confirmAnswer = BoxButton::Yes;
    QList<bool> duringRun;
    QColor duringColour;
    // Looks at the controls while the result box is open, when the form must still be locked. The
    // question about overwriting is skipped because it comes before the lock.
    boxes.onBox = [&](const ShownBox& box) {
        // A filled list means the sample was taken. Without this test the box that reports the
        // exception would sample again and throw a second time.
        if (box.kind == BoxKind::Confirmation || !duringRun.isEmpty())
            return;
        for (QWidget* control : controls)
            duringRun << OwnEnabled(control);
        duringColour = BaseColour(fileEdit);
        // Thrown out of the box call, so it reaches the form as if the run itself had failed.
        if (outcome == QStringLiteral("exception"))
            throw std::runtime_error("runner failed");
    };
    Press(Control<QPushButton>(form, "BackupButton"));

    QStringList expected;
    // The success text appears here too, because the exception is thrown from that very box; its
    // own message follows in another one.
    if (outcome == QStringLiteral("exception"))
        expected << QStringLiteral("The output file \"") + name +
                        QStringLiteral("\" exists, do you want to overwrite it?")
                 << QStringLiteral("Create a Firefox backup completed successfully.")
                 << QStringLiteral("runner failed");
    else
        expected << (outcome == QStringLiteral("success")
                         ? QStringLiteral("Create a Firefox backup completed successfully.")
                         : QStringLiteral("Can not create backup file."));
    QCOMPARE(boxes.Texts(), expected);
    if (outcome == QStringLiteral("exception")) {
        QCOMPARE(boxes.shown.back().title, QStringLiteral("Corvane Tool"));
        QCOMPARE(Contents(name), old); // the old backup is back
        // No file set aside remains next to the restored backup.
        QCOMPARE(QDir(sandbox.root.path()).entryList(QDir::Files), (QStringList{"b.cvn", "file"}));
    }

    // Also fails if no result box appeared, since the list would then be empty.
    QCOMPARE(duringRun, QList<bool>(controls.size(), false));
    QVERIFY(duringColour != window);
    // Unlocking must happen after success, failure and exception alike.
    for (QWidget* control : controls)
        QVERIFY2(OwnEnabled(control), qPrintable(control->objectName()));
    QCOMPARE(BaseColour(fileEdit), window);
    QCOMPARE(BaseColour(Control<QLineEdit>(form, "BackupPasswordEdit1")), window);
    // Locking and unlocking must not reset what the user entered: passwords and unticked items
    // stay as they were.
    QCOMPARE(Control<QLineEdit>(form, "BackupPasswordEdit1")->text(), QStringLiteral("secret"));
    QCOMPARE(Control<QLineEdit>(form, "BackupPasswordEdit2")->text(), QStringLiteral("secret"));
    QVERIFY(!Control<QCheckBox>(form, "CookiesCheckBox")->isChecked());
}

void TestBackupOperation::switchLikeNameIsAFile() {
    // "-sdel" read as a switch would delete the profiles after archiving.
    Sandbox sandbox;
    sandbox.UnpackFixture();
    const Tree fixture = Snapshot(P(sandbox.Profiles()));
    const QString current = QDir::currentPath();
    // The name typed below is relative, so it resolves against this folder and the archive lands
    // inside the sandbox.
    QDir::setCurrent(sandbox.root.path());

    TBackupForm form(sandbox.ExecutablePath());
    Boxes boxes;
    // The blanks are there so that the dash becomes the first character only after trimming. An
    // absolute path would start with a slash and could not be mistaken for a switch.
    Control<QLineEdit>(form, "BackupFileEdit")->setText(QStringLiteral(" -sdel.cvn "));
    Press(Control<QPushButton>(form, "BackupButton"));
    // Restored before the checks, because a failed one leaves the function and the folder would
    // stay changed for later tests.
    QDir::setCurrent(current);

    QCOMPARE(boxes.Texts(),
             QStringList{QStringLiteral("Create a Firefox backup completed successfully.")});
    QCOMPARE(Control<QLineEdit>(form, "BackupFileEdit")->text(), QStringLiteral("-sdel.cvn"));
    // A missing file has size 0 in QFileInfo, so this covers both that the archive exists under
    // the literal name and that it is not empty.
    QVERIFY(QFileInfo(sandbox.File(QStringLiteral("-sdel.cvn"))).size() > 0);
    QVERIFY(Snapshot(P(sandbox.Profiles())) == fixture);
}

QTEST_MAIN(TestBackupOperation)
#include "TestBackupOperation.moc"

#pragma once
// What the Backup and Restore window tests share: a sandbox with its own
// program folder (real 7z and 7z.so) and its own home holding the real
// Firefox profiles fixture, a recorder for message boxes, a recorder for
// enabled-state changes, file tree snapshots and the archiver's listing.

#include "BackupForms.h"
#include "MessageBox.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kit {

namespace fs = std::filesystem;

inline fs::path P(const QString& text) {
    return fs::path(text.toStdU16String());
}
inline QString Q(const fs::path& path) {
    return QString::fromStdU16String(path.u16string());
}

// A temporary folder that stands for the program folder and the user's home.
class Sandbox {
public:
    Sandbox() {
        program = root.filePath(QStringLiteral("program"));
        home = root.filePath(QStringLiteral("home"));
        QDir().mkpath(program);
        QDir().mkpath(home);
        // Copies, not links: 7z finds 7z.so beside its own path.
        for (const char* part : {"7z", "7z.so"}) {
            const QString from = QCoreApplication::applicationDirPath() + u'/' + part;
            const QString to = program + u'/' + part;
            QFile::copy(from, to);
            QFile(to).setPermissions(QFile(from).permissions());
        }
        UseHome(home);
    }

    // The profiles folder follows $HOME; the form reads it when created.
    static void UseHome(const QString& folder) {
        qputenv("HOME", folder.toUtf8());
        qunsetenv("XDG_CONFIG_HOME");
    }

    QString Profiles() const { return home + QStringLiteral("/.config/mozilla/firefox"); }
    std::u16string ExecutablePath() const {
        return (program + QStringLiteral("/corvane-tool")).toStdU16String();
    }
    QString File(const QString& name) const { return root.filePath(name); }

    void UnpackFixture() const {
        const QString into = home + QStringLiteral("/.config/mozilla");
        QDir().mkpath(into);
        QProcess tar;
        tar.start(QStringLiteral("tar"),
                  {QStringLiteral("-xJf"),
                   QStringLiteral(CORVANE_FIXTURES_DIR "/firefox-profiles.tar.xz"),
                   QStringLiteral("-C"), into});
        QVERIFY(tar.waitForFinished(-1));
        QCOMPARE(tar.exitCode(), 0);
    }

    QTemporaryDir root;
    QString program;
    QString home;
};

// Records every box and answers it: the refusals with their one button,
// the overwrite prompt with `confirmAnswer`. `onBox` runs first and may
// throw, which is how a test sends an exception out of the runner.
class Boxes {
public:
    Boxes() {
        SetMessageBoxAnswerer([this](const ShownBox& box) {
            shown.push_back(box);
            if (onBox)
                onBox(box);
            if (box.buttons == (BoxButton::Yes | BoxButton::No))
                return confirmAnswer;
            return box.buttons.testFlag(BoxButton::OK) ? BoxButton::OK : BoxButton::No;
        });
    }
    ~Boxes() { SetMessageBoxAnswerer({}); }

    QStringList Texts() const {
        QStringList texts;
        for (const ShownBox& box : shown)
            texts << box.text;
        return texts;
    }

    std::vector<ShownBox> shown;
    BoxButton confirmAnswer = BoxButton::No;
    std::function<void(const ShownBox&)> onBox;
};

// Counts enabled-state changes of the given controls: a refusal must not
// have locked anything, not even for a moment.
class EnabledChanges : public QObject {
public:
    explicit EnabledChanges(const QList<QWidget*>& widgets) {
        for (QWidget* widget : widgets)
            widget->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::EnabledChange)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

// One entry of a file tree: its kind, mode and contents or link target.
struct Entry {
    fs::file_type type;
    fs::perms perms;
    std::string content;
    bool operator==(const Entry&) const = default;
};
using Tree = std::map<std::u16string, Entry>; // path relative to the root

inline Tree Snapshot(const fs::path& root) {
    Tree tree;
    if (!fs::exists(fs::symlink_status(root)))
        return tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const fs::file_status status = it->symlink_status();
        Entry entry{status.type(), status.permissions(), {}};
        if (status.type() == fs::file_type::symlink) {
            entry.content = fs::read_symlink(it->path()).string();
        } else if (status.type() == fs::file_type::regular) {
            std::ifstream in(it->path(), std::ios::binary);
            entry.content.assign(std::istreambuf_iterator<char>(in), {});
        }
        tree[fs::relative(it->path(), root).u16string()] = entry;
    }
    return tree;
}

inline QString Describe(const std::set<std::u16string>& paths) {
    QStringList list;
    for (const auto& path : paths)
        list << QString::fromStdU16String(path);
    return list.join(QStringLiteral(", "));
}

// The entry paths that the archiver lists in an archive.
inline std::set<std::u16string> ArchiveEntries(const QString& program, const QString& archive,
                                               const QString& password = {}) {
    QProcess process;
    QStringList arguments{QStringLiteral("l"), QStringLiteral("-slt"),
                          QStringLiteral("-p") + password, QStringLiteral("--"), archive};
    process.start(program + QStringLiteral("/7z"), arguments);
    process.closeWriteChannel();
    process.waitForFinished(-1);
    std::set<std::u16string> entries;
    bool listing = false;
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split(u'\n')) {
        if (line.startsWith(QStringLiteral("----------")))
            listing = true;
        else if (listing && line.startsWith(QStringLiteral("Path = ")))
            entries.insert(line.mid(7).trimmed().toStdU16String());
    }
    return entries;
}

// Holds a live profile lock as a running Firefox does: a whole-file POSIX
// write lock on .parentlock, held by another process (a process never sees
// its own locks).
class ProfileInUse {
public:
    explicit ProfileInUse(const fs::path& profile) {
        const std::string lockFile = (profile / ".parentlock").string();
        int ready[2];
        if (pipe(ready) != 0)
            return;
        child_ = fork();
        if (child_ == 0) {
            const int fd = open(lockFile.c_str(), O_RDWR | O_CREAT, 0644);
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            const char done = fd >= 0 && fcntl(fd, F_SETLKW, &lock) == 0 ? 'y' : 'n';
            [[maybe_unused]] const auto written = write(ready[1], &done, 1);
            pause();
            _exit(0);
        }
        char done = 'n';
        [[maybe_unused]] const auto read = ::read(ready[0], &done, 1);
        close(ready[0]);
        close(ready[1]);
        held = done == 'y';
    }
    ~ProfileInUse() {
        if (child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
    }
    bool held = false;

private:
    pid_t child_ = -1;
};

// Presses a button as the user does and tells how long the handler took.
inline qint64 Press(QPushButton* button) {
    QElapsedTimer timer;
    timer.start();
    QTest::mouseClick(button, Qt::LeftButton);
    return timer.elapsed();
}

// A control's own enabled setting, whatever its parents.
inline bool OwnEnabled(const QWidget* widget) {
    return !widget->testAttribute(Qt::WA_ForceDisabled);
}

} // namespace kit

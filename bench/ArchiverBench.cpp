// Times the Backup and Restore buttons against bare 7z on a generated
// profiles folder, alternating the two, times a stop, and prints the
// figures. Run by hand:
//   build/bin/archiver-bench [rounds] [megabytes] [files] [restore]
// (defaults 5 rounds, 300 MB, 900 files). The data lives in a temporary
// folder that is deleted at the end.

#include "BackupForms.h"
#include "MessageBox.h"
#include "archiver/ArchiverCommand.h"
#include "platform/Paths.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <random>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

double Seconds(const timeval& t) {
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

double CpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

// A file's contents: random (compressed images, caches) or text-like (JSON,
// databases of URLs), half and half.
QByteArray Contents(std::mt19937_64& random, qint64 size, bool text) {
    static const char* words[] = {"moz",          "places",   "visit",    "https://",
                                  "example.org/", "bookmark", "{\"id\":", "null,",
                                  "true,",        "session",  "cookie",   "\n"};
    QByteArray data(size, Qt::Uninitialized);
    if (!text) {
        for (qint64 i = 0; i + 8 <= size; i += 8) {
            const quint64 value = random();
            std::memcpy(data.data() + i, &value, 8);
        }
        return data;
    }
    for (qint64 at = 0; at < size;) {
        const char* word = words[random() % std::size(words)];
        const qint64 length = std::min<qint64>(qint64(std::strlen(word)), size - at);
        std::memcpy(data.data() + at, word, std::size_t(length));
        at += length;
    }
    return data;
}

// Four profiles the way real ones hold their files: a few large databases,
// a few thousand middling files, and a great many small ones (cache
// entries, site storage) in nested folders, `files` in all, adding up to
// about `totalBytes`.
void GenerateProfiles(const QString& profiles, qint64 totalBytes, int files) {
    std::mt19937_64 random(2024);
    // Sizes: one file in a hundred large, one in ten middling, the rest small,
    // scaled so that the sum comes near the total.
    std::vector<qint64> sizes(std::size_t(std::max(files, 1)));
    double sum = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const qint64 base = i % 100 == 0  ? 2000000 + qint64(random() % 8000000)
                            : i % 10 == 0 ? 20000 + qint64(random() % 200000)
                                          : 200 + qint64(random() % 8000);
        sizes[i] = base;
        sum += double(base);
    }
    const double scale = double(totalBytes) / sum;
    qint64 written = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const qint64 size = std::max<qint64>(1, qint64(double(sizes[i]) * scale));
        const QString profile = profiles + QStringLiteral("/p%1.default").arg(i % 4);
        const QString folder =
            i % 100 == 0 ? profile
            : i % 10 == 0
                ? profile + QStringLiteral("/storage/default/site%1").arg((i / 10) % 200)
                : profile +
                      QStringLiteral("/cache2/entries/%1/%2").arg((i / 4) % 16).arg((i / 64) % 64);
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/file%1.%2").arg(i).arg(i % 2 ? "json" : "bin"));
        file.open(QIODevice::WriteOnly);
        file.write(Contents(random, size, i % 2 == 1));
        written += size;
    }
    QFile ini(profiles + QStringLiteral("/profiles.ini"));
    ini.open(QIODevice::WriteOnly);
    ini.write("[General]\nStartWithLastProfile=1\n");
    std::printf("profiles folder: %.0f MB in %zu files\n", double(written) / 1e6, sizes.size());
}

// The process's peak memory (resident set) since the last reset, in MB.
double PeakMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
    return 0;
}

void ResetPeak() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

struct Figures {
    std::vector<double> wall;
    std::vector<double> ownCpu;
    std::vector<double> childCpu;
    std::vector<double> longestGap;
    std::vector<double> peakMegabytes;
};

double Mean(const std::vector<double>& values) {
    double sum = 0;
    for (const double v : values)
        sum += v;
    return values.empty() ? 0 : sum / double(values.size());
}

double Max(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// Runs a program with the given arguments, output to /dev/null, and waits
// for it without a loop: the reference for what 7-Zip alone takes.
bool RunBare(const std::vector<QByteArray>& arguments, Figures& figures) {
    std::vector<char*> argv;
    for (const QByteArray& argument : arguments)
        argv.push_back(const_cast<char*>(argument.constData()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    QElapsedTimer wall;
    wall.start();
    pid_t pid = 0;
    int status = -1;
    rusage usage{};
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
        wait4(pid, &status, 0, &usage);
    posix_spawn_file_actions_destroy(&actions);
    figures.wall.push_back(double(wall.nsecsElapsed()) / 1e9);
    figures.childCpu.push_back(Seconds(usage.ru_utime) + Seconds(usage.ru_stime));
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Presses a button of the window and measures the press as a whole: wall
// time, the program's own CPU, 7-Zip's CPU, and the longest turn of the
// event loop.
bool TimePress(const std::function<void()>& press, const std::function<bool()>& succeeded,
               Figures& figures) {
    // A turn of the event loop runs from its waking to its next wait for
    // events; while a turn lasts, the window cannot react. The dispatcher's
    // own signals mark both ends, so measuring adds no wake-ups of its own
    // (a probe timer would take CPU from 7-Zip).
    QElapsedTimer turn;
    double longest = 0;
    auto* dispatcher = QAbstractEventDispatcher::instance();
    const auto awake =
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&] { turn.start(); });
    const auto blocking =
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&] {
            if (turn.isValid())
                longest = std::max(longest, double(turn.nsecsElapsed()) / 1e6);
        });
    turn.start();
    ResetPeak();
    const double ownBefore = CpuSeconds(RUSAGE_SELF);
    const double childBefore = CpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer wall;
    wall.start();
    press();
    figures.wall.push_back(double(wall.nsecsElapsed()) / 1e9);
    figures.ownCpu.push_back(CpuSeconds(RUSAGE_SELF) - ownBefore);
    figures.childCpu.push_back(CpuSeconds(RUSAGE_CHILDREN) - childBefore);
    QObject::disconnect(awake);
    QObject::disconnect(blocking);
    figures.longestGap.push_back(longest);
    figures.peakMegabytes.push_back(PeakMegabytes());
    return succeeded();
}

void Report(const char* what, int round, const Figures& f, bool ok) {
    std::printf("round %d %s: %.2f s wall, own CPU %.3f s, 7z CPU %.2f s", round + 1, what,
                f.wall.back(), f.ownCpu.empty() ? 0.0 : f.ownCpu.back(), f.childCpu.back());
    if (!f.longestGap.empty())
        std::printf(", longest turn %.1f ms, peak memory %.0f MB", f.longestGap.back(),
                    f.peakMegabytes.back());
    std::printf("%s\n", ok ? "" : " (FAILED)");
}

int RunBench(int rounds, qint64 megabytes, int files, bool restoreOnly) {
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/corvane-bench-XXXXXX"));
    const QString programDir = root.filePath(QStringLiteral("bin")) + u'/';
    const QString profiles = root.filePath(QStringLiteral("home/.mozilla/firefox"));
    QDir().mkpath(programDir);
    QDir().mkpath(profiles);
    for (const char* name : {"7z", "7z.so"})
        QFile::copy(QCoreApplication::applicationDirPath() + u'/' + QLatin1String(name),
                    programDir + QLatin1String(name));
    qputenv("HOME", QFile::encodeName(root.filePath(QStringLiteral("home"))));
    qunsetenv("XDG_CONFIG_HOME");
    GenerateProfiles(profiles, megabytes * 1000 * 1000, files);

    QStringList boxes;
    std::function<BoxButton(const ShownBox&)> onQuestion = [](const ShownBox&) {
        return BoxButton::Yes;
    };
    SetMessageBoxAnswerer([&](const ShownBox& box) {
        boxes << box.text;
        if (box.kind == BoxKind::Error)
            std::printf("error box: %s\n", qPrintable(box.text));
        return box.kind == BoxKind::Confirmation ? onQuestion(box) : BoxButton::OK;
    });
    TBackupForm form((programDir + QStringLiteral("corvane")).toStdU16String());
    form.show();

    const QString backupFile = root.filePath(QStringLiteral("backup.cvn"));
    const auto command = archiver::ArchiverCommand::Add(
        backupFile.toStdU16String(), {profiles.toStdU16String() + platform::kSeparator + u"*"}, {},
        std::nullopt);
    std::vector<QByteArray> bareBackup{QFile::encodeName(programDir + QStringLiteral("7z"))};
    for (const auto& argument : archiver::ArgumentsOf(command))
        bareBackup.push_back(QFile::encodeName(QString::fromStdU16String(argument)));

    // The Backup button against bare 7z given the very arguments the
    // program passes: the difference is everything the program adds.
    Figures backup, bareBackupFigures;
    for (int round = 0; round < (restoreOnly ? 0 : rounds); ++round) {
        QFile::remove(backupFile);
        boxes.clear();
        form.SetText("BackupFileEdit", backupFile.toStdU16String());
        const bool ok =
            TimePress([&] { form.Controller().BackupButtonClick(); },
                      [&] { return QFile::exists(backupFile) && boxes.size() == 1; }, backup);
        Report("Backup button", round, backup, ok);
        QFile::remove(backupFile);
        Report("bare 7z a", round, bareBackupFigures, RunBare(bareBackup, bareBackupFigures));
    }

    // The Restore button (listing, one extract into staging, check, swap)
    // against one bare extract over a copy of the same profiles folder, as a
    // restore without the transaction would write it.
    form.SetText("BackupFileEdit", backupFile.toStdU16String());
    form.Controller().BackupButtonClick();
    form.findChild<QTabWidget*>(QStringLiteral("PageControl"))->setCurrentIndex(1);
    form.SetText("RestoreFileEdit", backupFile.toStdU16String());
    Figures restore, bareRestore;
    for (int round = 0; round < rounds; ++round) {
        boxes.clear();
        QProcess::execute(QStringLiteral("sync"), {});
        const bool ok = TimePress(
            [&] { form.Controller().RestoreButtonClick(); },
            [&] {
                return boxes == QStringList{QStringLiteral(
                                    "Restore the Firefox backup completed successfully.")};
            },
            restore);
        Report("Restore button", round, restore, ok);
        const QString copy = root.filePath(QStringLiteral("bare-%1").arg(round));
        // On the disk, as a real profiles folder is: replacing its files
        // then costs what it costs the program to set the old ones aside.
        QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), profiles, copy});
        QProcess::execute(QStringLiteral("sync"), {});
        const bool bareOk = RunBare({QFile::encodeName(programDir + QStringLiteral("7z")), "x",
                                     "-y", QFile::encodeName(QStringLiteral("-o") + copy), "--",
                                     QFile::encodeName(backupFile)},
                                    bareRestore);
        Report("bare 7z x", round, bareRestore, bareOk);
        QDir(copy).removeRecursively();
    }

    // A stop: the close button two seconds into a backup, answered Yes; the
    // time from the answer to an unlocked window.
    form.findChild<QTabWidget*>(QStringLiteral("PageControl"))->setCurrentIndex(0);
    QElapsedTimer sinceYes;
    onQuestion = [&](const ShownBox& box) {
        if (box.text.startsWith(QStringLiteral("Stop")))
            sinceYes.start();
        return BoxButton::Yes;
    };
    QTimer::singleShot(2000, &form, [&] { form.close(); });
    form.Controller().BackupButtonClick();
    const double stopMs = sinceYes.isValid() ? double(sinceYes.nsecsElapsed()) / 1e6 : -1;
    SetMessageBoxAnswerer({});

    const auto summary = [rounds](const char* what, const Figures& program, const Figures& bare) {
        std::printf("\n%s: wall-time ratio to bare 7z (mean of %d): %.3f  (goal <= 1.10)\n", what,
                    rounds, Mean(program.wall) / Mean(bare.wall));
        std::printf("%s: own CPU / 7-Zip's CPU: %.2f s / %.2f s = %.1f %%  (goal <= 20 %%)\n", what,
                    Mean(program.ownCpu), Mean(program.childCpu),
                    100.0 * Mean(program.ownCpu) / Mean(program.childCpu));
        // Everything the press cost against the bare run: a bare extract
        // over a copy of the profiles pays inside 7-Zip for removing the
        // old files, which a restore pays as its own work.
        std::printf("%s: own and 7-Zip's CPU / bare 7z's CPU: %.2f s / %.2f s = %.2f\n", what,
                    Mean(program.ownCpu) + Mean(program.childCpu), Mean(bare.childCpu),
                    (Mean(program.ownCpu) + Mean(program.childCpu)) / Mean(bare.childCpu));
        std::printf("%s: peak memory %.0f MB  (goal <= 80 MB)\n", what, Max(program.peakMegabytes));
        std::printf("%s: longest turn of the event loop (the window unable to react): %.1f ms  "
                    "(goal <= 50 ms)\n",
                    what, Max(program.longestGap));
    };
    if (!backup.wall.empty())
        summary("backup", backup, bareBackupFigures);
    summary("restore", restore, bareRestore);
    std::printf("stop: from Yes to an unlocked window: %.0f ms\n", stopMs);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each round shows as it ends, also into a file
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const qint64 megabytes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 300;
    const int files = argc > 3 ? std::max(1, std::atoi(argv[3])) : 900;
    const bool restoreOnly = argc > 4 && std::strcmp(argv[4], "restore") == 0;
    return RunBench(rounds, megabytes, files, restoreOnly);
}

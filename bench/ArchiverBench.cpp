// Times the archiver runner against bare 7z on a generated 300 MB profiles
// folder, alternating the two, and prints the figures. Run by hand:
//   build/bin/archiver-bench [rounds] [megabytes]
// The data lives in a temporary folder that is deleted at the end.

#include "BackupForms.h"
#include "MessageBox.h"
#include "archiver/ArchiverLaunch.h"
#include "archiver/ArchiverRun.h"
#include "archiver/ArgumentStrings.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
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

// Many files of mixed sizes, half of them random, half text-like, in a few
// profiles, the way a real profiles folder mixes databases, caches and JSON.
void GenerateProfiles(const QString& profiles, qint64 totalBytes) {
    std::mt19937_64 random(2024);
    const char* words[] = {"moz",      "places", "visit", "https://", "example.org/", "bookmark",
                           "{\"id\":", "null,",  "true,", "session",  "cookie",       "\n"};
    qint64 written = 0;
    int index = 0;
    while (written < totalBytes) {
        const QString folder =
            profiles + QStringLiteral("/p%1.default/sub%2").arg(index % 3).arg(index % 40);
        QDir().mkpath(folder);
        const qint64 size = std::min<qint64>(
            totalBytes - written, qint64(1024 + random() % (index % 10 == 0 ? 4000000 : 200000)));
        QByteArray data(size, Qt::Uninitialized);
        if (index % 2 == 0) {
            for (qint64 i = 0; i + 8 <= size; i += 8) {
                const quint64 value = random();
                std::memcpy(data.data() + i, &value, 8);
            }
        } else {
            qint64 at = 0;
            while (at < size) {
                const char* word = words[random() % std::size(words)];
                const qint64 length = std::min<qint64>(qint64(std::strlen(word)), size - at);
                std::memcpy(data.data() + at, word, std::size_t(length));
                at += length;
            }
        }
        QFile file(folder +
                   QStringLiteral("/file%1.%2").arg(index).arg(index % 2 ? "json" : "bin"));
        file.open(QIODevice::WriteOnly);
        file.write(data);
        written += size;
        ++index;
    }
    std::printf("profiles folder: %.0f MB in %d files\n", double(written) / 1e6, index);
}

struct Figures {
    std::vector<double> wall;
    std::vector<double> ownCpu;
    std::vector<double> childCpu;
    std::vector<double> longestGap;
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

int RunBench(int rounds, qint64 megabytes) {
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
    GenerateProfiles(profiles, megabytes * 1000 * 1000);

    SetMessageBoxAnswerer([](const ShownBox& box) {
        if (box.kind == BoxKind::Error)
            std::printf("error box: %s\n", qPrintable(box.text));
        return BoxButton::OK;
    });
    TBackupForm form((programDir + QStringLiteral("corvane")).toStdU16String());
    form.show();
    const QString backupFile = root.filePath(QStringLiteral("backup.cvn"));
    form.SetText("BackupFileEdit", backupFile.toStdU16String());
    const std::u16string arguments =
        archiver::BackupArguments(backupFile.toStdU16String(), profiles.toStdU16String(), u"", u"");

    // Bare 7z gets the very arguments that the runner passes, output to
    // /dev/null, and a blocking wait: the difference is the runner alone.
    const archiver::ArchiverLaunch launch = archiver::PlanLaunch(arguments);
    std::vector<QByteArray> bareArguments{QFile::encodeName(programDir + QStringLiteral("7z"))};
    for (const auto& argument : launch.arguments)
        bareArguments.push_back(QFile::encodeName(QString::fromStdU16String(argument)));

    Figures runner;
    Figures bare;
    for (int round = 0; round < rounds; ++round) {
        QFile::remove(backupFile);
        {
            // A turn of the event loop runs from its waking to its next wait
            // for events; while a turn lasts, the window cannot react. The
            // dispatcher's own signals mark both ends, so measuring adds no
            // wake-ups of its own (a probe timer would take CPU from 7-Zip).
            QElapsedTimer turn;
            double longest = 0;
            auto* dispatcher = QAbstractEventDispatcher::instance();
            const auto awake = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake,
                                                [&] { turn.start(); });
            const auto blocking =
                QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&] {
                    if (turn.isValid())
                        longest = std::max(longest, double(turn.nsecsElapsed()) / 1e6);
                });
            turn.start();
            const double ownBefore = CpuSeconds(RUSAGE_SELF);
            const double childBefore = CpuSeconds(RUSAGE_CHILDREN);
            QElapsedTimer wall;
            wall.start();
            const bool ok = archiver::RunArchiver(form, form.AppPath(), arguments, false);
            runner.wall.push_back(double(wall.nsecsElapsed()) / 1e9);
            runner.ownCpu.push_back(CpuSeconds(RUSAGE_SELF) - ownBefore);
            runner.childCpu.push_back(CpuSeconds(RUSAGE_CHILDREN) - childBefore);
            QObject::disconnect(awake);
            QObject::disconnect(blocking);
            runner.longestGap.push_back(longest);
            std::printf("round %d runner: %.2f s wall, own CPU %.3f s, 7z CPU %.2f s, longest "
                        "turn %.1f ms%s\n",
                        round + 1, runner.wall.back(), runner.ownCpu.back(), runner.childCpu.back(),
                        longest, ok ? "" : " (FAILED)");
        }
        QFile::remove(backupFile);
        {
            std::vector<char*> argv;
            for (auto& a : bareArguments)
                argv.push_back(a.data());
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
            bare.wall.push_back(double(wall.nsecsElapsed()) / 1e9);
            bare.childCpu.push_back(Seconds(usage.ru_utime) + Seconds(usage.ru_stime));
            std::printf("round %d bare 7z: %.2f s wall, 7z CPU %.2f s%s\n", round + 1,
                        bare.wall.back(), bare.childCpu.back(),
                        WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "" : " (FAILED)");
        }
    }
    SetMessageBoxAnswerer({});

    std::printf("\nwall-time ratio runner / bare 7z (mean of %d): %.3f  (goal <= 1.02)\n", rounds,
                Mean(runner.wall) / Mean(bare.wall));
    std::printf(
        "own CPU / archiver CPU during the runner: %.3f s / %.2f s = %.3f %%  (goal <= 1 %%)\n",
        Mean(runner.ownCpu), Mean(runner.childCpu),
        100.0 * Mean(runner.ownCpu) / Mean(runner.childCpu));
    std::printf("longest turn of the event loop (the window unable to react): %.1f ms  "
                "(goal <= 50 ms)\n",
                Max(runner.longestGap));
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
    return RunBench(rounds, megabytes);
}

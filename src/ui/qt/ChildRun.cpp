// Running the archiver for the flows: QProcess in a local event loop, so
// the window keeps painting and nothing spins while the child works. The
// caller's lock and the close guard keep every input out meanwhile.
#include "BackupForms.h"
#include "platform/PendingFile.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <utility>

namespace {

// Time the archiver gets to end on SIGTERM before it is killed: while it
// waits for a password it ignores SIGTERM.
constexpr int kStopGraceMilliseconds = 1000;

} // namespace

void StopChild(QProcess& process) {
    process.closeWriteChannel();
    process.terminate(); // TerminateProcess on Windows
    QTimer::singleShot(kStopGraceMilliseconds, &process, [&process] { process.kill(); });
}

ui::ChildOutcome TBackupForm::RunChild(const ui::ChildProcess& child,
                                       const std::function<void(std::string_view)>& onOutput) {
    QProcess process;
    process.setProgram(QString::fromStdU16String(child.program));
    QStringList arguments;
    for (const std::u16string& argument : child.arguments)
        arguments << QString::fromStdU16String(argument);
    process.setArguments(arguments);
    // One pipe for both streams.
    process.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, [&] {
        const QByteArray output = process.readAllStandardOutput();
        onOutput({output.constData(), std::size_t(output.size())});
    });
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);

    ui::ChildOutcome outcome;
    stopRequested_ = false;
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(-1))
        return outcome;
    outcome.started = true;
    // A terminating signal to the program ends the child as well.
    platform::SetChildToEndOnTermination(process.processId());
    if (!child.input.empty())
        process.write(child.input.data(), qint64(child.input.size()));
    // Closed at once without input, so that the child never waits for a
    // password that nobody will type.
    process.closeWriteChannel();
    runningChild_ = &process;
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    runningChild_ = nullptr;
    platform::SetChildToEndOnTermination(0);
    const QByteArray rest = process.readAllStandardOutput();
    if (!rest.isEmpty())
        onOutput({rest.constData(), std::size_t(rest.size())});
    outcome.exitedNormally = process.exitStatus() == QProcess::NormalExit;
    outcome.exitCode = process.exitCode();
    outcome.stopped = std::exchange(stopRequested_, false);
    return outcome;
}

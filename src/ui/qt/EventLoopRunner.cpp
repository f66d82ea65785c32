/*
 * Turns two asynchronous jobs, a child process and a work thread, into calls that return once the
 * job is over. Each call keeps its job in a local object and publishes a pointer to it while a
 * nested event loop runs. Busy and Stop read those pointers, so a handler running inside the loop
 * can end the job without owning it. The pointers are cleared as soon as the loop returns.
 */
#include "EventLoopRunner.h"

#include "platform/PendingFile.h"
#include "platform/linux/ChildSetup.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <utility>

namespace ui::qt {

namespace {

// Time the archiver gets to end on SIGTERM before it is killed: while it
// waits for a password it ignores SIGTERM.
constexpr int kStopGraceMilliseconds = 1000;

} // namespace

void EventLoopRunner::Stop() {
    if (working_)
        working_->RequestStop();
    if (!running_)
        return;
    stopped_ = true;
    QProcess& process = *running_;
    process.closeWriteChannel();
    process.terminate();
    // The process is the timer's context object: if the child ends within the grace and RunChild
    // returns, the destroyed QProcess takes the pending kill with it, so the reference is not used
    // afterwards.
    QTimer::singleShot(kStopGraceMilliseconds, &process, [&process] { process.kill(); });
}

platform::ChildOutcome EventLoopRunner::RunChild(const platform::ChildProcess& child,
                                                 const platform::OutputSink& onOutput) {
    QProcess process;
    process.setProgram(QString::fromStdU16String(child.program));
    QStringList arguments;
    for (const std::u16string& argument : child.arguments)
        arguments << QString::fromStdU16String(argument);
    process.setArguments(arguments);
    // One pipe for both streams.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Ended with the program, holding the run's locks meanwhile.
    const platform::ChildSetup setup;
    process.setChildProcessModifier([&setup] { setup.ApplyInChild(); });
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, [&] {
        const QByteArray output = process.readAllStandardOutput();
        onOutput({output.constData(), std::size_t(output.size())});
    });
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);

    platform::ChildOutcome outcome;
    stopped_ = false;
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(-1))
        return outcome;
    outcome.started = true;
    // A terminating signal to the program ends the child as well.
    platform::SetChildToEndOnTermination(process.processId());
    if (!child.input.empty())
        process.write(child.input.data(), qint64(child.input.size()));
    // The channel closes after the input still queued has been written, and the child then reads
    // end of file instead of waiting for more.
    process.closeWriteChannel();
    running_ = &process;
    // A child that ended before this point has already sent finished, and a quit() before exec()
    // is lost, so entering the loop then would wait for ever.
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    running_ = nullptr;
    platform::SetChildToEndOnTermination(0);
    // Output that no readyRead handler has taken by now is passed on here, before the result is
    // returned.
    const QByteArray rest = process.readAllStandardOutput();
    if (!rest.isEmpty())
        onOutput({rest.constData(), std::size_t(rest.size())});
    outcome.exitedNormally = process.exitStatus() == QProcess::NormalExit;
    outcome.exitCode = process.exitCode();
    outcome.stopped = std::exchange(stopped_, false);
    return outcome;
}

void EventLoopRunner::RunWork(const std::function<void(platform::Work&)>& work,
                              const platform::PercentSink& onPercent) {
    QEventLoop loop;
    QObject here; // news from the work is handled on this thread
    platform::WorkThread thread;
    const auto news = [&] {
        if (const auto percent = thread.TakePercent(); percent && onPercent)
            onPercent(*percent);
        if (thread.Done())
            loop.quit();
    };
    // The notification is queued to an object of this thread, so onPercent and quit() run here and
    // not on the work's thread. News queued before exec() is still delivered once the loop runs.
    thread.Start(work, [&] { QMetaObject::invokeMethod(&here, news, Qt::QueuedConnection); });
    working_ = &thread;
    if (!thread.Done())
        loop.exec();
    working_ = nullptr;
    thread.Finish();
}

} // namespace ui::qt

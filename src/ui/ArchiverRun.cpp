/*
 * Runs the archiver as a child process for the form and shows its progress and outcome.
 * RunArchiver turns a command line into arguments and an optional password, sends the password
 * through standard input, and waits in a local event loop while the output moves the progress bar.
 * The current tab picks the texts, the bar and the test for success: 0 is the backup, 1 the
 * restore or the test of an archive. CheckInstallation stands apart and checks the archiver's own
 * files.
 */
#include "BackupForms.h"
#include "MessageBox.h"
#include "archiver/ArchiverBytes.h"
#include "archiver/ArchiverLaunch.h"
#include "archiver/ByteProbe.h"
#include "archiver/FileSize.h"
#include "archiver/ProgressParser.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>

namespace {

#ifdef Q_OS_WIN
const char16_t* const kArchiverName = u"7z.exe";
const char16_t* const kArchiverLibraryName = u"7z.dll";
#else
const char16_t* const kArchiverName = u"7z";
const char16_t* const kArchiverLibraryName = u"7z.so";
#endif

QString ToQString(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

} // namespace

void TBackupForm::SetProgressText(const QString& text) {
    if (PageControl->currentIndex() == 0)
        BackupLabel->setText(text);
    else if (PageControl->currentIndex() == 1)
        RestoreLabel->setText(text);
    // Lets the new text paint before the caller goes on; other pending events are handled here as
    // well.
    QCoreApplication::processEvents();
}

// True when the run succeeded. `testRun` matters on tab 1 only, where it changes the texts and
// leaves out the box after a success. An exception passes on to the caller once the cursor and the
// bar are put back.
bool TBackupForm::RunArchiver(const std::u16string& arguments, bool testRun) {
    if (PageControl->currentIndex() == 0)
        SetProgressText(QStringLiteral("Backuping Firefox profile..."));
    else if (PageControl->currentIndex() == 1)
        SetProgressText(testRun ? QStringLiteral("Testing integrity of archive...")
                                : QStringLiteral("Restoreing Firefox profile..."));

    // Not limited in length: the arguments go to the child as a list, so a
    // command line of any length runs as it is.
    const archiver::ArchiverLaunch launch = archiver::PlanLaunch(arguments);

    // Override cursors stack, so this one needs exactly one restore, which `cleanup` does. It is
    // set after the launch is planned, so a throw from the planning leaves no wait cursor behind.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QCoreApplication::processEvents();

    // Chosen once for the whole run; null on any other tab, hence the checks before each use.
    QProgressBar* const progressBar = PageControl->currentIndex() == 0   ? BackupProgressBar
                                      : PageControl->currentIndex() == 1 ? RestoreProgressBar
                                                                         : nullptr;
    // Called once on each way out: a failed start, an exception and the normal end. Hiding a bar
    // that is already hidden does no harm.
    const auto cleanup = [progressBar] {
        if (progressBar)
            progressBar->hide();
        QGuiApplication::restoreOverrideCursor();
        QCoreApplication::processEvents();
    };

    bool result = false;
    try {
        QProcess process;
        // The name is appended as it is, so FAppPath has to end with a separator.
        process.setProgram(ToQString(FAppPath + kArchiverName));
        QStringList processArguments;
        for (const auto& argument : launch.arguments)
            processArguments << ToQString(argument);
        process.setArguments(processArguments);
        // One pipe for both streams; its bytes are only looked at for the percentage.
        process.setProcessChannelMode(QProcess::MergedChannels);

        // Lives outside the handler, so the same parser is fed the output piece by piece as it
        // arrives.
        archiver::ProgressParser progress;
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, [&] {
            const QByteArray output = process.readAllStandardOutput();
            if (const auto percent =
                    progress.Feed({output.constData(), std::size_t(output.size())});
                percent && progressBar)
                progressBar->setValue(*percent);
        });
        // The wait sleeps in the event loop until the child ends: no CPU is
        // taken from the archiver and the window keeps painting, while the
        // caller's lock and the close guard keep every input out.
        QEventLoop loop;
        // Connected before the start, so that an early end of the child cannot come before the
        // connection.
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);

        process.start(QIODevice::ReadWrite);
        // -1 means no time limit, so false tells of a start that failed, not of a slow one.
        if (!process.waitForStarted(-1)) {
            SetProgressText(QStringLiteral("Error."));
            if (PageControl->currentIndex() == 0)
                ShowMessageBox(BoxKind::Error, QStringLiteral("Failed to backup archive."),
                               BoxButton::OK);
            else if (PageControl->currentIndex() == 1)
                ShowMessageBox(BoxKind::Error,
                               testRun ? QStringLiteral("Failed to test archive.")
                                       : QStringLiteral("Failed to restore archive."),
                               BoxButton::OK);
            // This return leaves from inside the try block, past both other calls of `cleanup`, so
            // it needs its own.
            cleanup();
            return false;
        }

        if (launch.password) {
            // The newline ends the password as Enter would. The local copy is overwritten as soon
            // as write has taken the bytes.
            QByteArray line = ToQString(*launch.password).toUtf8() + '\n';
            process.write(line);
            line.fill('\0');
        }
        // The channel closes once the pending bytes are written. The child then meets the end of
        // its input instead of waiting for an answer that nobody gives.
        process.closeWriteChannel();

        if (progressBar) {
            progressBar->setRange(0, 100);
            progressBar->setValue(0);
            progressBar->show();
        }
        // The child may have ended already, during the wait for its start. Its finished signal
        // would then have come before the loop ran, and exec would never return.
        if (process.state() != QProcess::NotRunning)
            loop.exec();
        // Drops what is still unread; the result rests on the exit status, not on the output.
        process.readAllStandardOutput();
        if (progressBar)
            progressBar->hide();

        // The exit code means something only after a normal exit, so a crash counts as a failure
        // whatever the code says.
        const bool exitedWithZero =
            process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        if (PageControl->currentIndex() == 0) {
            // A zero exit code is not enough for a backup: the file named in the edit box must
            // exist and hold at least one byte. The existence test comes first, so the size of a
            // missing file is not asked for.
            const std::u16string backupFile = BackupFileEdit->text().toStdU16String();
            // In this order; the size may throw an error of the file layer,
            // which passes out after the cleanup.
            result = exitedWithZero && platform::FileExists(backupFile) &&
                     archiver::FileSizeOf(backupFile) > 0;
            if (result) {
                SetProgressText(QStringLiteral("Done."));
                ShowMessageBox(BoxKind::Information,
                               QStringLiteral("Create a Firefox backup completed successfully."),
                               BoxButton::OK);
            } else {
                SetProgressText(QStringLiteral("Error."));
                ShowMessageBox(BoxKind::Error, QStringLiteral("Can not create backup file."),
                               BoxButton::OK);
            }
        } else if (PageControl->currentIndex() == 1) {
            // A restore or a test leaves no single file to look at, so the exit code decides
            // alone.
            result = exitedWithZero;
            if (!result) {
                SetProgressText(QStringLiteral("Error."));
                ShowMessageBox(BoxKind::Error, QStringLiteral("Can not restore this backup file."),
                               BoxButton::OK);
            } else if (testRun) {
                // A passed test only changes the label, with no box to close.
                SetProgressText(QStringLiteral("Complete the test archive."));
            } else {
                SetProgressText(QStringLiteral("Done."));
                ShowMessageBox(BoxKind::Information,
                               QStringLiteral("Restore the Firefox backup completed successfully."),
                               BoxButton::OK);
            }
        }
    } catch (...) {
        // Without this, an exception would leave the wait cursor on and the bar showing.
        cleanup();
        throw;
    }
    cleanup();
    return result;
}

bool TBackupForm::CheckInstallation() {
    // Every test runs every time, so the box comes once however many fail.
    bool installed = true;
    if (!platform::FileExists(FAppPath + kArchiverName))
        installed = false;
    if (!platform::FileExists(FAppPath + kArchiverLibraryName))
        installed = false;
    // Being there is not enough: the program is also compared with kArchiverBytes. This runs even
    // when the program was found missing above.
    if (!archiver::MatchArchiverBytes(FAppPath + kArchiverName, archiver::kArchiverBytes))
        installed = false;
    if (!installed)
        ShowMessageBox(BoxKind::Error, QStringLiteral("Error, you need to reinstall the software."),
                       BoxButton::OK);
    return installed;
}

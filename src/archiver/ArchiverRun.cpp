#include "archiver/ArchiverRun.h"

#include "archiver/ArchiverLaunch.h"
#include "archiver/InstallationCheck.h"
#include "archiver/ProgressParser.h"
#include "platform/TextList.h"

#include <algorithm>
#include <optional>

namespace archiver {

namespace {

enum Page { kBackupPage = 0, kRestorePage = 1 };

constexpr std::size_t kKeptOutput = 64 * 1024;

ui::ChildProcess ChildFor(const std::u16string& appPath, const std::u16string& arguments) {
    // Not limited in length: the arguments go to the child as a list.
    const ArchiverLaunch launch = PlanLaunch(arguments);
    ui::ChildProcess child{appPath + kArchiverName, launch.arguments, {}};
    if (launch.password)
        child.input = platform::EncodeUtf8(*launch.password) + '\n';
    return child;
}

const char* ProgressLabelOf(int page) {
    return page == kBackupPage ? "BackupLabel" : page == kRestorePage ? "RestoreLabel" : nullptr;
}

const char* ProgressBarOf(int page) {
    return page == kBackupPage    ? "BackupProgressBar"
           : page == kRestorePage ? "RestoreProgressBar"
                                  : nullptr;
}

// What the user is told at the end of a run: a progress text and maybe a box.
struct Verdict {
    std::u16string progressText;
    ui::BoxKind kind = ui::BoxKind::Error;
    std::u16string boxText; // empty: no box
};

Verdict NotStarted(int page, bool testRun) {
    if (page == kBackupPage)
        return {u"Error.", ui::BoxKind::Error, u"Failed to backup archive."};
    if (page == kRestorePage)
        return {u"Error.", ui::BoxKind::Error,
                testRun ? u"Failed to test archive." : u"Failed to restore archive."};
    return {u"Error.", ui::BoxKind::Error, {}};
}

Verdict Ended(int page, bool testRun, bool succeeded, FailureCause cause) {
    if (page == kBackupPage)
        return succeeded ? Verdict{u"Done.", ui::BoxKind::Information,
                                   u"Create a Firefox backup completed successfully."}
                         : Verdict{u"Error.", ui::BoxKind::Error, u"Can not create backup file."};
    if (!succeeded)
        return {u"Error.", ui::BoxKind::Error, CannotRestoreText(cause)};
    if (testRun)
        return {u"Complete the test archive.", ui::BoxKind::Information, {}};
    return {u"Done.", ui::BoxKind::Information,
            u"Restore the Firefox backup completed successfully."};
}

void Tell(ui::Form& form, int page, const Verdict& verdict) {
    if (page != kBackupPage && page != kRestorePage)
        return; // no page of its own: nothing to say
    SetProgressText(form, verdict.progressText);
    if (!verdict.boxText.empty())
        form.ShowMessage(verdict.kind, verdict.boxText, ui::BoxButton::OK);
}

// The busy cursor and the progress bar for the length of a run; both go on
// every way out, an escaping error included.
class RunScope {
public:
    RunScope(ui::Form& form, const char* progressBar) : form_(form), bar_(progressBar) {
        form_.SetBusyCursor(true);
        form_.ProcessMessages();
    }
    ~RunScope() {
        HideBar();
        form_.SetBusyCursor(false);
        form_.ProcessMessages();
    }
    void ShowBar(int percent) {
        if (bar_)
            form_.SetProgressBar(bar_, percent);
    }
    void HideBar() {
        if (bar_)
            form_.SetProgressBar(bar_, std::nullopt);
    }

private:
    ui::Form& form_;
    const char* bar_;
};

} // namespace

void SetProgressText(ui::Form& form, const std::u16string& text) {
    if (const char* label = ProgressLabelOf(form.ActivePage()))
        form.SetText(label, text);
    form.ProcessMessages();
}

bool RunArchiver(ui::Form& form, const std::u16string& appPath, const std::u16string& arguments,
                 bool testRun, const std::function<bool()>& completes) {
    const int page = form.ActivePage();
    if (page == kBackupPage)
        SetProgressText(form, u"Backuping Firefox profile...");
    else if (page == kRestorePage)
        SetProgressText(form, testRun ? u"Testing integrity of archive..."
                                      : u"Restoreing Firefox profile...");

    ui::ChildProcess child = ChildFor(appPath, arguments);
    RunScope scope(form, ProgressBarOf(page));
    ProgressParser progress;
    scope.ShowBar(0);
    std::string output; // the end of it: 7-Zip's messages, for the cause of a failure
    const ui::ChildOutcome outcome = form.RunChild(child, [&](std::string_view bytes) {
        if (const auto percent = progress.Feed(bytes))
            scope.ShowBar(*percent);
        output.append(bytes);
        if (output.size() > 2 * kKeptOutput)
            output.erase(0, output.size() - kKeptOutput);
    });
    std::fill(child.input.begin(), child.input.end(), '\0');
    scope.HideBar();

    if (outcome.stopped) {
        Tell(form, page, {u"Error.", ui::BoxKind::Error, {}});
        return false;
    }
    if (!outcome.started) {
        Tell(form, page, NotStarted(page, testRun));
        return false;
    }
    const bool succeeded =
        outcome.exitedNormally && outcome.exitCode == 0 && (!completes || completes());
    const FailureCause cause =
        outcome.exitedNormally ? CauseOf(outcome.exitCode, output) : FailureCause::Unknown;
    Tell(form, page, Ended(page, testRun, succeeded, cause));
    return succeeded;
}

std::u16string CannotRestoreText(FailureCause cause) {
    std::u16string text = u"Can not restore this backup file.";
    switch (cause) {
    case FailureCause::WrongPassword:
        return text + u"\nThe password is wrong.";
    case FailureCause::PasswordNeeded:
        return text + u"\nThe backup is protected by a password: tick \"Password for your "
                      u"backup\" and enter it.";
    case FailureCause::NotABackup:
        return text + u"\nThe file is not a backup file.";
    case FailureCause::Damaged:
        return text + u"\nThe backup file is damaged.";
    case FailureCause::UnsafeLink:
        return text + u"\nThe backup file holds a link that points outside the profiles folder.";
    case FailureCause::NoSpace:
        return text + u"\nThere is not enough space on the disk.";
    case FailureCause::NoPermission:
        return text + u"\nThere is no permission to write to the Firefox profile folder.";
    case FailureCause::Unknown:
        break;
    }
    return text;
}

QuietRun RunQuietly(ui::Form& form, const std::u16string& appPath,
                    const std::u16string& arguments) {
    ui::ChildProcess child = ChildFor(appPath, arguments);
    QuietRun run;
    run.outcome =
        form.RunChild(child, [&run](std::string_view bytes) { run.output.append(bytes); });
    std::fill(child.input.begin(), child.input.end(), '\0');
    return run;
}

bool AskToStop(ui::Form& form) {
    const std::u16string question =
        form.ActivePage() == kRestorePage
            ? u"Stop the restore? Your Firefox profiles stay as they were."
            : u"Stop the backup? Your existing backup file stays as it was.";
    return form.ShowMessage(ui::BoxKind::Confirmation, question,
                            ui::BoxButton::Yes | ui::BoxButton::No) == ui::BoxButton::Yes;
}

} // namespace archiver

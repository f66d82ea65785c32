#include "cli/ConsoleMain.h"

#include "cli/CommandLine.h"
#include "cli/ConsoleForm.h"
#include "cli/ConsoleOutput.h"
#include "cli/ConsoleRunner.h"
#include "cli/ConsoleStreams.h"
#include "cli/RunEnd.h"
#include "cli/ScheduledRun.h"
#include "flows/FormFlows.h"
#include "flows/Texts.h"
#include "platform/Locations.h"
#include "platform/Paths.h"
#include "platform/Utf8.h"
#include "schedule/Schedule.h"
#include "ui/WindowController.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#ifndef CORVANE_VERSION
#error "CORVANE_VERSION must be defined by the build"
#endif

namespace cli {

namespace texts = flows::texts;
using ui::WindowController;

namespace {

// The window's steps for the command: the items unticked, the file name and
// the password typed in, the button pressed.
void Run(const Command& command, const std::optional<std::u16string>& password, ConsoleForm& form,
         platform::Runner& runner, WindowController& controller) {
    controller.FormCreate(platform::ExecutablePath());
    form.ShowProgress();
    controller.FinishInterruptedRestore();
    if (command.verb == Verb::Backup) {
        form.SetActivePage(flows::kBackupPage);
        for (const flows::ItemCheckBox& item : form.BackupItems())
            if (std::ranges::find(command.leftOut, item.kind) != command.leftOut.end())
                form.SetChecked(item.control, false);
        form.SetText("BackupFileEdit", command.file);
        if (password) {
            form.SetChecked("BackupPasswordCheckBox", true);
            controller.BackupPasswordCheckBoxClick();
            form.SetText("BackupPasswordEdit1", *password);
            form.SetText("BackupPasswordEdit2", *password);
        }
        // Unlike the window, the command line backs up while Firefox runs:
        // it serves the backups that nobody waits for.
        flows::RunBackup(form, runner, controller.AppPath(), controller.ProfilesPath(),
                         flows::WhileFirefoxRuns::BackUpSnapshot);
    } else {
        form.SetActivePage(flows::kRestorePage);
        form.SetText("RestoreFileEdit", command.file);
        if (password) {
            form.SetChecked("RestorePasswordCheckBox", true);
            controller.RestorePasswordCheckBoxClick();
            form.SetText("RestorePasswordEdit", *password);
        }
        controller.RestoreButtonClick();
    }
}

// How the run ended; a run that ended short of its Done as the program
// was ending stopped.
RunEnd EndOf(const ConsoleForm& form, const ConsoleRunner& runner) {
    RunEnd end = form.End();
    if (end.kind != RunEnd::Kind::Done && runner.Ended())
        end.kind = RunEnd::Kind::Stopped;
    return end;
}

// A run whose output could not be written has not told how it went: it
// failed, unless it failed otherwise already.
int ExitCodeOf(const ConsoleOutput& output, int code) {
    return output.WriteFailed() && code == kDone ? kFailed : code;
}

schedule::ScheduleSettings SettingsOf(const Command& command, const InputLine& typed) {
    schedule::ScheduleSettings settings{command.folder, command.keep, command.leftOut, {}};
    if (command.passwordFromInput)
        settings.password = typed.text;
    return settings;
}

// schedule --daily or --off: its one line, an error's titled as the window's error box.
int Tell(ConsoleOutput& output, const schedule::ScheduleResult& result) {
    output.Line(result.done
                    ? result.text
                    : std::u16string(texts::BoxTitle(flows::BoxKind::Error)) + u": " + result.text);
    return ExitCodeOf(output, result.done ? kDone : kFailed);
}

} // namespace

Console StandardConsole() {
    return {stdout, stderr, ConsoleOutput::StandardErrorIsTerminal(), ReadUnshownLine};
}

int TellNoDisplay(const Console& console) {
    WriteText(console.errors, std::u16string(texts::kNoDisplay) + u"\n");
    return kUsage;
}

int RunCommandLine(const std::vector<std::u16string>& arguments, const Console& console) {
    FailWritesToClosedPipes();
    const auto parsed = ParseCommandLine(arguments);
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        WriteText(console.errors, error->text + u"\n");
        if (error->text != texts::kSeeHelp)
            WriteText(console.errors, std::u16string(texts::kSeeHelp) + u"\n");
        return kUsage;
    }
    const Command& command = std::get<Command>(parsed);
    switch (command.verb) {
    case Verb::Help:
        return WriteText(console.output, texts::CommandLineHelp(flows::ItemNames())) ? kDone : kFailed;
    case Verb::Version:
        return WriteText(console.output, texts::VersionLine(u"" CORVANE_VERSION) + u"\n") ? kDone
                                                                                          : kFailed;
    case Verb::Schedule: {
        ConsoleOutput output(console.errors, false);
        InputLine password;
        if (command.passwordFromInput)
            password = console.readLine();
        if (!password.refusal.empty())
            return Tell(output, {false, password.refusal});
        return Tell(output, schedule::TurnScheduleOn(SettingsOf(command, password)));
    }
    case Verb::ScheduleOff: {
        ConsoleOutput output(console.errors, false);
        return Tell(output, schedule::TurnScheduleOff());
    }
    case Verb::ScheduledRun:
    case Verb::Backup:
    case Verb::Restore:
        break;
    }

    ConsoleOutput output(console.errors, console.errorsOnTerminal);
    // Nobody answers a scheduled run: it writes over no file, and goes on
    // as --yes would.
    ConsoleForm form(output, command.yes || command.verb == Verb::ScheduledRun);
    ConsoleRunner runner;
    // Nobody learns how the run goes on: it ends as a stop ends it.
    output.WhenWriteFails([&runner] { runner.End(); });
    // Bytes that are not the password typed change nothing.
    InputLine typed;
    if (command.passwordFromInput && !(typed = console.readLine()).refusal.empty()) {
        form.ShowMessage(flows::BoxKind::Error, typed.refusal, flows::BoxButton::OK);
        return ExitCodeOf(output, EndingOf(form.End()).exitCode);
    }
#ifdef _WIN32
    const StopOnInterrupt interrupt(runner);
#else
    // Once the password is read (a signal at its prompt ends the program at
    // once); the program ends by the signal after the run's end and its log.
    const EndOnSignals signals(runner);
#endif
    ui::WindowController controller(form, runner);
    int exitCode = kFailed;
    try {
        if (command.verb == Verb::ScheduledRun) {
            exitCode = RunScheduledBackup(
                command, form,
                [&](const std::u16string& file, const std::optional<std::u16string>& password) {
                    Command backup = command;
                    backup.verb = Verb::Backup;
                    backup.file = file;
                    Run(backup, password, form, runner, controller);
                    return EndOf(form, runner);
                });
        } else {
            std::optional<std::u16string> password;
            if (command.passwordFromInput)
                password = typed.text;
            Run(command, password, form, runner, controller);
            exitCode = EndingOf(EndOf(form, runner)).exitCode;
        }
    } catch (const std::exception& error) {
        // As the window's error box, titled with the program's name.
        output.Line(std::u16string(texts::kProgramTitle) + u": " +
                    platform::DecodeUtf8(error.what()));
        form.ShowMessage(flows::BoxKind::Error, platform::DecodeUtf8(error.what()),
                         flows::BoxButton::OK);
    }
    return ExitCodeOf(output, exitCode);
}

} // namespace cli

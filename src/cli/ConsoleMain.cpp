#include "cli/ConsoleMain.h"

#include "flows/BackupOperation.h"
#include "flows/Texts.h"
#include "platform/Locations.h"
#include "platform/Paths.h"
#include "platform/Utf8.h"
#include "ui/WindowController.h"
#include "cli/CommandLine.h"
#include "cli/ConsoleForm.h"
#include "cli/ConsoleOutput.h"
#include "cli/ConsoleRunner.h"
#include "cli/ConsoleStreams.h"
#include "schedule/Schedule.h"
#include "cli/ScheduledRun.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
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

// A run whose output could not be written has not told how it went: it
// failed, unless it failed otherwise already.
int ExitCodeOf(const ConsoleOutput& output, int code) {
    return output.WriteFailed() && code == kDone ? kFailed : code;
}

} // namespace

int RunCommandLine(const std::vector<std::u16string>& arguments) {
    FailWritesToClosedPipes();
    const auto parsed = ParseCommandLine(arguments);
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        WriteText(stderr, error->text + u"\n");
        if (error->text != texts::kSeeHelp)
            WriteText(stderr, std::u16string(texts::kSeeHelp) + u"\n");
        return kUsage;
    }
    const Command& command = std::get<Command>(parsed);
    switch (command.verb) {
    case Verb::Help:
        return WriteText(stdout, texts::CommandLineHelp(flows::ItemNames())) ? kDone : kFailed;
    case Verb::Version:
        return WriteText(stdout, texts::VersionLine(u"" CORVANE_VERSION) + u"\n") ? kDone : kFailed;
    case Verb::Schedule: {
        ConsoleOutput output(stderr, false);
        InputLine password;
        if (command.passwordFromInput)
            password = ReadUnshownLine();
        if (!password.refusal.empty()) {
            output.Line(std::u16string(texts::BoxTitle(flows::BoxKind::Error)) + u": " +
                        password.refusal);
            return kFailed;
        }
        return ExitCodeOf(output, schedule::TurnScheduleOn(command, password.text, output));
    }
    case Verb::ScheduleOff: {
        ConsoleOutput output(stderr, false);
        return ExitCodeOf(output, schedule::TurnScheduleOff(output));
    }
    case Verb::ScheduledRun:
    case Verb::Backup:
    case Verb::Restore:
        break;
    }

    ConsoleOutput output(stderr, ConsoleOutput::StandardErrorIsTerminal());
    // Nobody answers a scheduled run: it writes over no file, and goes on
    // as --yes would.
    ConsoleForm form(output, command.yes || command.verb == Verb::ScheduledRun);
    ConsoleRunner runner;
    // Nobody learns how the run goes on: it ends as a stop ends it.
    output.WhenWriteFails([&runner] { runner.End(); });
    // Bytes that are not the password typed change nothing.
    InputLine typed;
    if (command.passwordFromInput && !(typed = ReadUnshownLine()).refusal.empty()) {
        form.ShowMessage(flows::BoxKind::Error, typed.refusal, flows::BoxButton::OK);
        return ExitCodeOf(output, form.Outcome());
    }
#ifdef _WIN32
    const StopOnInterrupt interrupt(runner);
#else
    // Once the password is read (a signal at its prompt ends the program at
    // once); the program ends by the signal after the run's end and its log.
    const EndOnSignals signals(runner);
#endif
    ui::WindowController controller(form, runner);
    ExitCode outcome = kFailed;
    try {
        if (command.verb == Verb::ScheduledRun) {
            outcome = RunScheduledBackup(
                command, form,
                [&](const std::u16string& file, const std::optional<std::u16string>& password) {
                    Command backup = command;
                    backup.verb = Verb::Backup;
                    backup.file = file;
                    Run(backup, password, form, runner, controller);
                });
        } else {
            std::optional<std::u16string> password;
            if (command.passwordFromInput)
                password = typed.text;
            Run(command, password, form, runner, controller);
            outcome = form.Outcome();
        }
    } catch (const std::exception& error) {
        // As the window's error box, titled with the program's name.
        output.Line(std::u16string(texts::kProgramTitle) + u": " +
                    platform::DecodeUtf8(error.what()));
        form.ShowMessage(flows::BoxKind::Error, platform::DecodeUtf8(error.what()),
                         flows::BoxButton::OK);
    }
    return ExitCodeOf(output, outcome);
}

} // namespace cli

/*
 * Carries out one command line from its arguments to the exit code. Usage errors, help and the
 * version are answered at once, before any form exists. A backup or restore builds the output,
 * form, runner and controller, then fills in the form as a user would and starts the operation.
 * The form gathers the outcome, unless an exception ends the run first.
 */
#include "ui/console/ConsoleMain.h"

#include "operations/BackupOperation.h"
#include "operations/Texts.h"
#include "platform/Locations.h"
#include "platform/Utf8.h"
#include "ui/WindowController.h"
#include "ui/console/CommandLine.h"
#include "ui/console/ConsoleForm.h"
#include "ui/console/ConsoleOutput.h"
#include "ui/console/ConsoleRunner.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#ifndef CORVANE_VERSION
#error "CORVANE_VERSION must be defined by the build"
#endif

namespace ui::console {

namespace texts = operations::texts;

namespace {

void Print(std::FILE* stream, const std::u16string& text) {
    const std::string bytes = platform::EncodeUtf8(text);
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fflush(stream);
}

// One line of standard input, without its line end.
std::u16string ReadPasswordLine() {
    // At the end of the input the line stays empty, and so does the password.
    std::string line;
    std::getline(std::cin, line);
    // Input with Windows line ends leaves a carriage return, which would otherwise become part of
    // the password: "abc\r" gives "abc".
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return platform::DecodeUtf8(line);
}

// The window's steps for the command: the items unticked, the file name and
// the password typed in, the button pressed.
void Run(const Command& command, ConsoleForm& form, platform::Runner& runner,
         WindowController& controller) {
    const std::u16string password = command.passwordFromInput ? ReadPasswordLine() : u"";
    controller.FormCreate(platform::ExecutablePath());
    // Comes after FormCreate, so that status texts set during creation are stored without being
    // printed, and before the interrupted restore is finished, so that its texts are shown.
    form.ShowProgress();
    controller.FinishInterruptedRestore();
    if (command.verb == Verb::Backup) {
        form.SetActivePage(operations::kBackupPage);
        for (const std::string& item : command.leftOut)
            form.SetChecked(item, false);
        form.SetText("BackupFileEdit", command.file);
        if (command.passwordFromInput) {
            form.SetChecked("BackupPasswordCheckBox", true);
            // Ticking a box in this form only stores the tick, so its click handler has to be
            // called by hand, as the window would on a real click.
            controller.BackupPasswordCheckBoxClick();
            form.SetText("BackupPasswordEdit1", password);
            // The window asks for a new password twice; here the one line read fills both boxes.
            form.SetText("BackupPasswordEdit2", password);
        }
        // Unlike the window, the command line backs up while Firefox runs:
        // it serves the backups that nobody waits for.
        operations::RunBackup(form, runner, controller.AppPath(), controller.ProfilesPath(),
                              operations::WhileFirefoxRuns::BackUpSnapshot);
    } else {
        form.SetActivePage(operations::kRestorePage);
        form.SetText("RestoreFileEdit", command.file);
        if (command.passwordFromInput) {
            form.SetChecked("RestorePasswordCheckBox", true);
            controller.RestorePasswordCheckBoxClick();
            form.SetText("RestorePasswordEdit", password);
        }
        // Goes through the controller, which marks the operation as under way for as long as it
        // runs.
        controller.RestoreButtonClick();
    }
}

} // namespace

int RunCommandLine(const std::vector<std::u16string>& arguments) {
    const auto parsed = ParseCommandLine(arguments);
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        Print(stderr, error->text + u"\n");
        // The hint to the help follows each error, except when the error text is that hint
        // already.
        if (error->text != texts::kSeeHelp)
            Print(stderr, std::u16string(texts::kSeeHelp) + u"\n");
        return kUsage;
    }
    const Command& command = std::get<Command>(parsed);
    switch (command.verb) {
    case Verb::Help:
        Print(stdout, texts::CommandLineHelp(ItemNames()));
        return kDone;
    case Verb::Version:
        // The empty u"" joins with the macro into one UTF-16 literal, so the build has to define
        // the version as a quoted string.
        Print(stdout, texts::VersionLine(u"" CORVANE_VERSION) + u"\n");
        return kDone;
    case Verb::Backup:
    case Verb::Restore:
        break;
    }

    ConsoleOutput output(stderr, ConsoleOutput::StandardErrorIsTerminal());
    ConsoleForm form(output, command.yes);
    ConsoleRunner runner;
    // The controller keeps references to the form and the runner, so both are declared before it
    // and outlive it.
    WindowController controller(form, runner);
    try {
        Run(command, form, runner, controller);
    } catch (const std::exception& error) {
        // As the window's error box, titled with the program's name.
        output.Line(std::u16string(texts::kProgramTitle) + u": " +
                    platform::DecodeUtf8(error.what()));
        // An exception gives kFailed whatever the form has recorded by then.
        return kFailed;
    }
    return form.Outcome();
}

} // namespace ui::console

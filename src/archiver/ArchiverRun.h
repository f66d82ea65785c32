#pragma once
// Running the archiver once: the progress text and bar of the active page,
// the busy cursor, the child process, and the outcome in the progress text
// and a message box.

#include "archiver/ArchiveListing.h"
#include "ui/Form.h"

#include <functional>
#include <string>

namespace archiver {

// Puts the text on the active page's progress label and lets the window
// catch up, so that it shows during a run.
void SetProgressText(ui::Form& form, const std::u16string& text);

// Runs the archiver in the program folder with the argument string and
// shows the outcome. True when it ended with exit code 0 and `completes`,
// when given, then says that the run's work stands: the backup checks and
// puts its new file in place there, before the user is told it is done.
// `testRun` tells the restore's test run from its extract run; a failed
// restore run names its cause when 7-Zip's messages tell it. A run that
// the user stopped ends as a failure with "Error." and no box. An error
// that passes out of `completes` (the file layer's) passes out of the run
// after its clean-up.
bool RunArchiver(ui::Form& form, const std::u16string& appPath, const std::u16string& arguments,
                 bool testRun, const std::function<bool()>& completes = {});

// "Can not restore this backup file.", with the cause on a second line when
// it is known.
std::u16string CannotRestoreText(FailureCause cause);

// A run that shows nothing, for what a flow only needs to know (a listing):
// the child's outcome and its whole output.
struct QuietRun {
    ui::ChildOutcome outcome;
    std::string output;
};
QuietRun RunQuietly(ui::Form& form, const std::u16string& appPath, const std::u16string& arguments);

// While a run is under way the user may ask to stop it: a Confirm box that
// says what stopping keeps. True for Yes.
bool AskToStop(ui::Form& form);

} // namespace archiver

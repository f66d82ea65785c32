#pragma once
// What the program says: every progress text and every box text of the
// flows, in one place, so that the flows and their tests speak the same
// words. Spelled as the program has always spelled them.

#include "flows/Boxes.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace flows::texts {

// The program's name: its title, and the title of the box that reports an
// error no handler expected.
inline constexpr char16_t kProgramTitle[] = u"Corvane Tool";

// Message boxes: a box is titled by its kind.
std::u16string_view BoxTitle(BoxKind kind);
inline constexpr char16_t kOkButton[] = u"OK";
inline constexpr char16_t kYesButton[] = u"&Yes";
inline constexpr char16_t kNoButton[] = u"&No";
inline constexpr char16_t kUnknownError[] = u"An unknown error occurred.";

// The progress line.
inline constexpr char16_t kBackingUp[] = u"Backuping Firefox profile...";
inline constexpr char16_t kCopyingBookmarks[] = u"Copying the bookmarks without the history...";
inline constexpr char16_t kTesting[] = u"Testing integrity of archive...";
inline constexpr char16_t kTested[] = u"Complete the test archive.";
inline constexpr char16_t kChecking[] = u"Checking the backup's files...";
inline constexpr char16_t kRestoring[] = u"Restoreing Firefox profile...";
inline constexpr char16_t kDone[] = u"Done.";
inline constexpr char16_t kError[] = u"Error.";
std::u16string ProfilesFolderShown(const std::u16string& folder);

// The browser guard and the installation check.
inline constexpr char16_t kCloseFirefox[] = u"Please close the Firefox before backup or restore.";
inline constexpr char16_t kReinstall[] = u"Error, you need to reinstall the software.";

// The Backup button's refusals, questions and results.
inline constexpr char16_t kBackupNoProfilesFolder[] =
    u"Error, cannot find the Firefox profile folder.";
inline constexpr char16_t kBackupNoFileName[] = u"Please select one backup file.";
inline constexpr char16_t kProfilesFolderQuote[] =
    u"Error, the Firefox profile folder has quotes in its name.";
inline constexpr char16_t kFileNameQuote[] = u"Do not use quotes in the file name.";
std::u16string NotAFileName(const std::u16string& name);
std::u16string OverwriteQuestion(const std::u16string& name);
inline constexpr char16_t kFailedToBackup[] = u"Failed to backup archive.";
inline constexpr char16_t kCannotCreate[] = u"Can not create backup file.";
inline constexpr char16_t kBackupDone[] = u"Create a Firefox backup completed successfully.";

// The password rules.
inline constexpr char16_t kBackupPasswordLength[] =
    u"You should choose a strong password, between 3 and 16 characters.";
inline constexpr char16_t kRestorePasswordLength[] =
    u"You should enter a strong password, between 3 and 16 characters.";
inline constexpr char16_t kPasswordMismatch[] = u"The passowrds you entered don't macth.";
inline constexpr char16_t kPasswordQuote[] = u"Do not use quotes in your password.";

// The Restore button's refusals, questions and results.
inline constexpr char16_t kRestoreNoProfilesFolder[] =
    u"Error, can not find the Firefox profile folder.";
std::u16string CreateProfilesFolderQuestion(const std::u16string& folder);
inline constexpr char16_t kRestoreNoFileName[] = u"Please select one backup file to restore.";
std::u16string FileNotExists(const std::u16string& name);
std::u16string NotARegularFile(const std::u16string& name);
inline constexpr char16_t kFailedToTest[] = u"Failed to test archive.";
inline constexpr char16_t kFailedToRestore[] = u"Failed to restore archive.";
inline constexpr char16_t kCannotRestore[] = u"Can not restore this backup file.";
inline constexpr char16_t kRestoreDone[] = u"Restore the Firefox backup completed successfully.";
inline constexpr char16_t kRestoreFinishedAtStart[] =
    u"A restore of the Firefox profiles was interrupted. It has now been completed: the "
    u"profiles are those of the backup.";
inline constexpr char16_t kRestoreTakenBackAtStart[] =
    u"A restore of the Firefox profiles was interrupted. It has been taken back: the profiles "
    u"are as they were before it.";
// `contents`: what is in the work folder, as RestoreWorkContents gives it.
std::u16string RestoreUndecidedAtStart(const std::u16string& workFolder,
                                       const std::u16string& contents);
// A name and the number of entries below it, for each part of a work folder.
std::u16string RestoreWorkContents(const std::u16string& name, std::uint64_t entries);
// After a restore's or a start's own box: what of its work could not be
// removed (`contents` as RestoreUndecidedAtStart's), tried again at the next start.
std::u16string RestoreWorkLeft(const std::u16string& workFolder, const std::u16string& contents);

// Why a run failed, on the line after the failure's own text.
inline constexpr char16_t kWrongPassword[] = u"The password is wrong.";
inline constexpr char16_t kPasswordNeeded[] =
    u"The backup is protected by a password: tick \"Password for your backup\" and enter it.";
inline constexpr char16_t kNotABackup[] = u"The file is not a backup file.";
inline constexpr char16_t kDamaged[] = u"The backup file is damaged.";
inline constexpr char16_t kUnsafeLink[] =
    u"The backup file holds a link that points outside the profiles folder.";
inline constexpr char16_t kUnsafeName[] =
    u"The backup file holds an entry whose name points outside the profiles folder.";
inline constexpr char16_t kSpecialFile[] =
    u"The backup file holds an entry that is neither a file, a folder nor a link.";
inline constexpr char16_t kStrayWrite[] =
    u"The backup file wrote outside the folder it was extracted into.";
inline constexpr char16_t kNoSpace[] = u"There is not enough space on the disk.";
inline constexpr char16_t kFileTooLarge[] = u"A file is larger than the disk's file system allows.";
inline constexpr char16_t kNoPermissionProfiles[] =
    u"There is no permission to write to the Firefox profile folder.";
std::u16string BookmarksNotCopied(const std::u16string& reason);
inline constexpr char16_t kArchiverEnded[] = u"7-Zip was ended before it finished.";
std::u16string ArchiverExitCode(int exitCode);
inline constexpr char16_t kNameTooLong[] = u"The file name is too long.";
inline constexpr char16_t kFileAppearedMeanwhile[] =
    u"A file of that name appeared meanwhile; it was left as it was.";
std::u16string NoPermissionToWrite(const std::u16string& folder);
inline constexpr char16_t kAnotherCopyBusy[] =
    u"Another copy of Corvane Tool is making a backup or a restore. Try again once it has "
    u"finished.";
// `reason`: why the program's own folder cannot be used.
std::u16string StateFolderUnusable(const std::u16string& reason);
// `reason`: why the swap failed.
std::u16string LeftHalfRestored(const std::u16string& reason);
std::u16string RestoreUnfinished(const std::u16string& workFolder);
// A restore's work folder stands already.
std::u16string RestoreUnderWayOrLeft(const std::u16string& workFolder);
std::u16string FolderOfAnotherUser(const std::u16string& folder, const std::u16string& owner);
std::u16string NoSuchFolder(const std::u16string& folder);
// A backup file in the profiles folder would go into every later backup.
std::u16string InsideProfilesFolder(const std::u16string& profilesFolder);

// A failure's text with its reason on a second line; the text alone
// without one.
std::u16string WithReason(const std::u16string& text, const std::u16string& reason);

// Several folders with profiles in use.
std::u16string ProfilesFolderQuestion(const std::u16string& chosen,
                                      const std::u16string& otherFolders, bool restoring);

// Stopping a run.
inline constexpr char16_t kStopBackupQuestion[] =
    u"Stop the backup? Your existing backup file stays as it was.";
inline constexpr char16_t kStopRestoreQuestion[] =
    u"Stop the restore? Your Firefox profiles stay as they were.";

// The list of profiles: profiles the backup leaves out, and profiles that
// an older Firefox would refuse.
std::u16string ProfileStoredElsewhere(const std::u16string& name, const std::u16string& folder);
std::u16string ProfilesElsewhereQuestion(const std::u16string& profileLines);
// `profiles`: the profile folders' names, separated by commas.
std::u16string HistoryLossQuestion(const std::u16string& profiles);
std::u16string NewerProfilesQuestion(const std::u16string& madeBy, const std::u16string& installed);
// Copies of Firefox's data without what the items leave out, other than
// the bookmarks without the history (kCopyingBookmarks, BookmarksNotCopied).
inline constexpr char16_t kCopyingPlaces[] =
    u"Copying the bookmarks and history without what you left out...";
inline constexpr char16_t kCopyingSessions[] =
    u"Copying the stored sessions without what you left out...";
inline std::u16string PlacesNotCopied(const std::u16string& reason) {
    return u"The bookmarks and history cannot be copied without what you left out: " + reason;
}
inline std::u16string SessionsNotCopied(const std::u16string& reason) {
    return u"The stored sessions cannot be copied without what you left out: " + reason;
}

// A run the user stopped: they chose it, so it is no error.
inline constexpr char16_t kStopped[] = u"Stopped.";

// Where the backup file cannot be made, told before any question.
// Slashes never reach a name: they part the folders.
inline std::u16string NameWithForbiddenCharacter(const std::u16string& name) {
    return u"The file name \"" + name +
           u"\" holds a character that Windows does not allow in a file name: < > : \" | ? * "
           u"or a control character.";
}
inline std::u16string NameEndingInDotOrSpace(const std::u16string& name) {
    return u"The file name \"" + name +
           u"\" ends in a dot or a space, which Windows does not allow.";
}
inline std::u16string DeviceName(const std::u16string& name) {
    return u"The file name \"" + name +
           u"\" is kept by Windows for a device (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to "
           u"LPT9), also with an extension.";
}

// The command line: its help, its usage errors, and what stands in for the
// boxes' buttons there.
// `items`: the backup items' names, separated by commas.
std::u16string CommandLineHelp(const std::u16string& items);
std::u16string VersionLine(const std::u16string& version);
inline constexpr char16_t kSeeHelp[] = u"Run \"corvane-tool --help\" for how to use it.";
std::u16string UnknownCommand(const std::u16string& word);
std::u16string UnknownOption(const std::u16string& option, const std::u16string& command);
std::u16string MissingFileArgument(const std::u16string& command);
std::u16string ExtraArgument(const std::u16string& argument);
std::u16string MissingOptionValue(const std::u16string& option);
std::u16string UnknownItem(const std::u16string& name, const std::u16string& items);
// The daily backup.
inline constexpr char16_t kScheduleUsage[] =
    u"Use: corvane-tool schedule --daily --to FOLDER --keep N [--leave-out ITEM,...] "
    u"[--password], or "
    u"corvane-tool schedule --off.";
std::u16string BadKeepCount(const std::u16string& count);
std::u16string PasswordNotKept(const std::u16string& reason);
std::u16string NoPasswordKept(const std::u16string& folder, const std::u16string& reason);
std::u16string ScheduleOn(const std::u16string& folder, int keep, const std::u16string& units);
inline constexpr char16_t kScheduleControlCharacter[] =
    u"The folder's name holds a control character, which the daily backup's timer cannot "
    u"carry.";
inline constexpr char16_t kScheduleOff[] = u"The daily backup is off.";
// The folder, refused at the set-up and at each run.
inline constexpr char16_t kScheduleFolderNotUtf8[] =
    u"The folder's name is not valid UTF-8, which the daily backup's timer cannot carry.";
std::u16string ScheduleFolderInProfiles(const std::u16string& folder,
                                        const std::u16string& profiles);
// The password in the secret store: at a run, which never waits for a prompt;
// at the set-up and at --off.
std::u16string SecretStoreLocked(const std::u16string& folder);
std::u16string SecretStoreUnreachable(const std::u16string& folder, const std::u16string& reason);
std::u16string SecretStoreSilent(int seconds);
inline constexpr char16_t kSecretStoreStaysLocked[] = u"The store is locked.";
std::u16string PasswordNotForgotten(const std::u16string& reason);
std::u16string ScheduleOffPasswordKept(const std::u16string& reason);
// Windows: the task in the Task Scheduler.
inline constexpr char16_t kTaskScheduler[] = u"Task Scheduler";
inline constexpr char16_t kScheduleTaskDescription[] =
    u"Corvane Tool: the daily backup of the Firefox profiles";
std::u16string ScheduleTaskOn(const std::u16string& folder, int keep, const std::u16string& task);
inline constexpr char16_t kSchedulePercentSign[] =
    u"The folder's name or the program's holds \"%\", which the Task Scheduler would read as "
    u"the start of a variable name.";
std::u16string SchedulerFailed(const std::u16string& command, const std::u16string& output);
inline constexpr char16_t kCopyingWhileFirefoxRuns[] =
    u"Firefox is running: copying its profiles as they are now...";
// A Firefox that started while 7-Zip read the profiles, and 7-Zip's own reason.
std::u16string FirefoxStartedDuringBackup(const std::u16string& archiverReason);
// What the copy taken while Firefox runs left out, one full name a line.
std::u16string LeftOutWhileFirefoxRuns(const std::u16string& names);
inline constexpr char16_t kAnsweredYes[] = u"Answered Yes (--yes).";
inline constexpr char16_t kNotAnsweredYes[] =
    u"Not answered: nothing was changed. Run it again with --yes to answer Yes.";
// A password read from standard input that is no text.
inline constexpr char16_t kInputNotUtf8[] =
    u"The password on standard input is not UTF-8 text: nothing was changed.";
inline constexpr char16_t kInputHoldsNul[] =
    u"The password on standard input holds a NUL character: nothing was changed.";
// The command line's own words where the window's would mislead.
inline constexpr char16_t kPasswordNeededOnCommandLine[] =
    u"The backup is protected by a password: give it with --password-stdin.";
// Before a password is typed at a terminal, which does not show it.
inline constexpr char16_t kPasswordPrompt[] = u"Password: ";
// The program started without arguments where no window can open.
inline constexpr char16_t kNoDisplay[] =
    u"Corvane Tool needs a display for its window, and none was found (DISPLAY and "
    u"WAYLAND_DISPLAY are not set).\n"
    u"Without a display, use the command line: corvane-tool --help shows how.";

} // namespace flows::texts

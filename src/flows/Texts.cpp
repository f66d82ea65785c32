/*
 * Builds the messages that carry a variable part, by joining fixed sentences with the names,
 * counts and reasons the caller passes in. The functions keep no state and touch no file, so they
 * can be called in any order; what they state about the disk or the schedule is true only if the
 * caller picks the right one at the right moment. Where a reason may be empty, its line break is
 * left out with it. Parts that may run over several lines are passed in ready-made, and the caller
 * lays them out.
 */
#include "flows/Texts.h"

namespace flows::texts {

namespace {

// The text goes in unchanged, so the result is meant for reading, not for parsing. An empty text
// gives a bare pair of quotes.
std::u16string Quoted(const std::u16string& text) {
    return u"\"" + text + u"\"";
}

// The standard library has no to_string for char16_t, so the narrow digits are widened one by one.
// Digits and the minus sign have the same codes in both, so -1 gives "-1".
std::u16string Number(int value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

} // namespace

// The view points at a string literal, which lives as long as the program, so callers may keep it.
std::u16string_view BoxTitle(BoxKind kind) {
    switch (kind) {
    case BoxKind::Error:
        return u"Error";
    case BoxKind::Information:
        return u"Information";
    case BoxKind::Confirmation:
        return u"Confirm";
    }
    // Reached only by a kind without a case above, which gets an empty title. With no default
    // label, compilers can warn when a new kind lacks its case.
    return {};
}

std::u16string ProfilesFolderShown(const std::u16string& folder) {
    return u"Firefox profiles: " + folder;
}

std::u16string NotAFileName(const std::u16string& name) {
    return u"The name " + Quoted(name) +
           u" is a folder or a special file. Please choose a file name.";
}

std::u16string OverwriteQuestion(const std::u16string& name) {
    return u"The output file " + Quoted(name) + u" exists, do you want to overwrite it?";
}

std::u16string CreateProfilesFolderQuestion(const std::u16string& folder) {
    // The constant is an array, and two literals cannot be added with +, so the first one is made
    // a string. The refusal's own words thus open the question.
    return std::u16string(kRestoreNoProfilesFolder) + u"\nCreate " + Quoted(folder) +
           u" and restore the backup into it?";
}

std::u16string RestoreUndecidedAtStart(const std::u16string& workFolder,
                                       const std::u16string& contents) {
    return u"A restore of the Firefox profiles was interrupted, and its journal cannot be read "
           u"in full, so it cannot be told which files of the backup it had put in place.\n"
           u"Nothing has been deleted: the files it had set aside were moved back where they "
           u"could be, and what is left of its work stays in " +
           Quoted(workFolder) + u": " + contents +
           u". Look through your profiles and that folder, and remove the folder before the "
           u"next restore.";
}

// Takes the same two arguments as RestoreUndecidedAtStart but promises another try at the next
// start, where that one asks the user to clear the folder by hand. The two are not
// interchangeable.
std::u16string RestoreWorkLeft(const std::u16string& workFolder, const std::u16string& contents) {
    return u"What is left of its work could not be removed and stays in " + Quoted(workFolder) +
           u": " + contents +
           u". Corvane Tool tries again at its next start; you may also remove "
           u"the folder yourself.";
}

std::u16string RestoreWorkContents(const std::u16string& name, std::uint64_t entries) {
    std::u16string text = name;
    // Zero adds nothing, so a part with nothing below it shows as its bare name. One gives "name
    // (1 entry)" and 12 gives "name (12 entries)".
    if (entries > 0) {
        // Converted here and not by Number, whose int parameter could not hold every 64-bit count.
        const std::string count = std::to_string(entries);
        text += u" (" + std::u16string(count.begin(), count.end()) +
                (entries == 1 ? u" entry)" : u" entries)");
    }
    return text;
}

std::u16string FileNotExists(const std::u16string& name) {
    return u"The file " + Quoted(name) + u" not exists.";
}

std::u16string NotARegularFile(const std::u16string& name) {
    return u"The file " + Quoted(name) + u" is not a regular file, so it is not a backup.";
}

// The reason ends the message and no full stop is added after it, so it has to bring its own.
std::u16string BookmarksNotCopied(const std::u16string& reason) {
    return u"The bookmarks cannot be copied without the history: " + reason;
}

std::u16string ArchiverExitCode(int exitCode) {
    return u"7-Zip ended with exit code " + Number(exitCode) + u".";
}

std::u16string FirefoxStartedDuringBackup(const std::u16string& archiverReason) {
    // The parentheses are needed because ?: binds more weakly than +. The choice yields a string,
    // which is also what lets the literal before it be joined with +. An empty reason leaves no
    // trailing line break.
    return u"Firefox was started while the backup read its profiles. Run the backup again." +
           (archiverReason.empty() ? u"" : u"\n" + archiverReason);
}

std::u16string LeftOutWhileFirefoxRuns(const std::u16string& names) {
    return u"Left out of the backup, as they are not files that can be read (a pipe, a device "
           u"or a socket):\n" +
           names;
}

std::u16string NoPermissionToWrite(const std::u16string& folder) {
    return u"There is no permission to write to the folder " + Quoted(folder) + u".";
}

// The reason comes first and the next sentence follows after one blank, so it must be a whole
// sentence with its full stop, as in "There is not enough space on the disk. Taking the restore
// back failed as well".
std::u16string LeftHalfRestored(const std::u16string& reason) {
    return reason +
           u" Taking the restore back failed as well, so the profiles are left partly "
           u"restored: close Corvane Tool and start it again, and it takes the restore back.";
}

std::u16string StateFolderUnusable(const std::u16string& reason) {
    return u"Corvane Tool cannot make sure that no other copy of it makes a backup or a restore "
           u"meanwhile, as its own folder cannot be used: " +
           reason;
}

std::u16string RestoreUnfinished(const std::u16string& workFolder) {
    return u"A restore of the Firefox profiles is unfinished; its work is in " +
           Quoted(workFolder) +
           u". Start Corvane Tool again to finish it or take it back, then make the backup.";
}

// The names go in without quotes because this may be a list, and one pair of quotes around it
// would read as a single name.
std::u16string HistoryLossQuestion(const std::u16string& profiles) {
    return u"The backup holds no browsing history for " + profiles +
           u", but the profile here has some.\nRestoring it deletes that history for good. "
           u"Restore anyway?";
}

std::u16string RestoreUnderWayOrLeft(const std::u16string& workFolder) {
    return u"Another restore of the profiles folder is under way, or an unfinished one is left "
           u"in \"" +
           workFolder + u"\".";
}

std::u16string FolderOfAnotherUser(const std::u16string& folder, const std::u16string& owner) {
    return u"The folder " + Quoted(folder) + u" belongs to " + owner +
           u", and you may not change it; nothing was changed. Give it back to yourself (for "
           u"example with chown), then restore again.";
}

std::u16string NoSuchFolder(const std::u16string& folder) {
    return u"The folder " + Quoted(folder) + u" does not exist.";
}

std::u16string InsideProfilesFolder(const std::u16string& profilesFolder) {
    return u"The file would lie inside the Firefox profile folder " + Quoted(profilesFolder) +
           u", and every later backup would hold it. Please choose a file in another folder.";
}

// With kFailedToTest and kWrongPassword this gives "Failed to test archive." and, on the next
// line, "The password is wrong." An empty reason returns the text without a line break.
std::u16string WithReason(const std::u16string& text, const std::u16string& reason) {
    return reason.empty() ? text : text + u"\n" + reason;
}

std::u16string ProfilesFolderQuestion(const std::u16string& chosen,
                                      const std::u16string& otherFolders, bool restoring) {
    return u"Firefox has used its profiles in more than one folder within a day:\n" +
           Quoted(chosen) + otherFolders + u"\n" +
           (restoring ? u"Restore the backup into " : u"Back up the profiles in ") +
           Quoted(chosen) + u"?";
}

// Makes one entry for the list in ProfilesElsewhereQuestion. It has no line break, so whoever
// joins several entries adds the breaks.
std::u16string ProfileStoredElsewhere(const std::u16string& name, const std::u16string& folder) {
    return Quoted(name) + u" in " + Quoted(folder);
}

// A line break is added before and after the list, so a list that ended in one would leave an
// empty line before the question.
std::u16string ProfilesElsewhereQuestion(const std::u16string& profileLines) {
    return u"Firefox keeps these profiles outside the Firefox profile folder, so they will not be "
           u"in the backup:\n" +
           profileLines + u"\nBack up the profile folder without them?";
}

std::u16string NewerProfilesQuestion(const std::u16string& madeBy,
                                     const std::u16string& installed) {
    return u"The profiles in this backup were last used by Firefox " + madeBy +
           u", and the Firefox installed here is version " + installed +
           u". Firefox will refuse the restored profile until it is updated to version " + madeBy +
           u" or later.\nRestore the backup anyway?";
}

// The columns are laid out by hand: descriptions of the options start after 18 characters, those
// of the schedule after 20. The items go in as one line and are not wrapped. The schedule's syntax
// is also spelled out in kScheduleUsage, so a changed option has to be changed in both.
std::u16string CommandLineHelp(const std::u16string& items) {
    return u"Usage:\n"
           u"  corvane-tool backup FILE [--leave-out ITEM,...] [--password-stdin] [--yes]\n"
           u"  corvane-tool restore FILE [--password-stdin] [--yes]\n"
           u"  corvane-tool --help\n"
           u"  corvane-tool --version\n"
           u"Without arguments the window opens.\n"
           u"\n"
           u"backup FILE       backs up the Firefox profiles into FILE, as the Backup button "
           u"does.\n"
           u"restore FILE      restores the backup in FILE, as the Restore button does.\n"
           u"--leave-out ITEM  leaves out backup items, as unticking them in the window does,\n"
           u"                  separated by commas; case does not matter. The items:\n"
           u"                  " +
           items +
           u".\n"
           u"--password-stdin  reads the password as one line from standard input.\n"
           u"--yes             answers Yes to every question the window would ask.\n"
           u"\n"
           u"  corvane-tool schedule --daily --to FOLDER --keep N [--leave-out ITEM,...] "
           u"[--password]\n"
           u"                    makes a backup every day into FOLDER as\n"
           u"                    firefox-YYYY-MM-DD-HHMM.cvn and keeps the newest N of them;\n"
           u"                    --password reads its password from standard input and keeps\n"
           u"                    it in the system's secret store.\n"
           u"  corvane-tool schedule --off\n"
           u"                    ends the daily backup.\n"
           u"\n"
           u"Exit codes: 0 done, 1 failed, 2 usage error, 3 a question was not answered Yes.\n";
}

// Takes the count as it was typed, since it may be no number at all: "ten" and "1000" can both be
// shown. The range is only worded here and must match the check the caller makes.
std::u16string BadKeepCount(const std::u16string& count) {
    return u"--keep takes a number of backups from 1 to 999, not " + Quoted(count) + u".";
}

// Differs from ScheduleTaskOn in what it promises for a missed day and in where it says the
// schedule is kept, so each fits only its own kind of scheduler.
std::u16string ScheduleOn(const std::u16string& folder, int keep, const std::u16string& units) {
    const std::string count = std::to_string(keep);
    return u"A backup will be made every day into " + Quoted(folder) + u", keeping the newest " +
           std::u16string(count.begin(), count.end()) +
           u". A day missed while the computer was off is made up at the next start. The timer "
           u"is in " +
           Quoted(units) + u".";
}

std::u16string ScheduleTaskOn(const std::u16string& folder, int keep, const std::u16string& task) {
    const std::string count = std::to_string(keep);
    return u"A backup will be made every day into " + Quoted(folder) + u", keeping the newest " +
           std::u16string(count.begin(), count.end()) +
           u". A day missed while the computer was off is made up as soon as possible. The task "
           u"is " +
           Quoted(task) + u" in the Task Scheduler.";
}

std::u16string PasswordNotKept(const std::u16string& reason) {
    return u"The password could not be kept in the system's secret store." +
           (reason.empty() ? u"" : u"\n" + reason);
}

std::u16string NoPasswordKept(const std::u16string& folder, const std::u16string& reason) {
    return u"The system's secret store holds no password for the daily backup into " +
           Quoted(folder) + u"." + (reason.empty() ? u"" : u"\n" + reason);
}

std::u16string ScheduleFolderInProfiles(const std::u16string& folder,
                                        const std::u16string& profiles) {
    return u"The folder " + Quoted(folder) + u" lies inside the Firefox profile folder " +
           Quoted(profiles) +
           u": each backup would hold the ones before it. Choose a folder "
           u"outside it.";
}

std::u16string SecretStoreLocked(const std::u16string& folder) {
    return u"The system's secret store is locked, so the password of the daily backup into " +
           Quoted(folder) +
           u" cannot be read: a scheduled backup does not wait for the store to be unlocked. "
           u"Unlock it (logging in usually does) before the next run.";
}

std::u16string SecretStoreUnreachable(const std::u16string& folder, const std::u16string& reason) {
    return u"The system's secret store cannot be reached, so the password of the daily backup "
           u"into " +
           Quoted(folder) + u" cannot be read." + (reason.empty() ? u"" : u"\n" + reason);
}

// "It" means the secret store, so this sentence makes sense only after one that names the store,
// for example as the reason given to SecretStoreUnreachable.
std::u16string SecretStoreSilent(int seconds) {
    const std::string count = std::to_string(seconds);
    return u"It gave no answer within " + std::u16string(count.begin(), count.end()) + u" seconds.";
}

// It says that nothing was changed, so it holds only while the earlier schedule is still
// untouched.
std::u16string PasswordNotForgotten(const std::u16string& reason) {
    return u"The daily backup could not be set up: the password of the daily backup before it "
           u"could not be removed from the system's secret store. Nothing was changed." +
           (reason.empty() ? u"" : u"\n" + reason);
}

// Unlike PasswordNotForgotten, this one reports a change already made: the schedule must be off
// before it is shown.
std::u16string ScheduleOffPasswordKept(const std::u16string& reason) {
    return u"The daily backup is off, but its password stays in the system's secret store: it "
           u"could not be removed. Run \"corvane-tool schedule --off\" again once the store can "
           u"be reached." +
           (reason.empty() ? u"" : u"\n" + reason);
}

// The output comes last, on its own line, so that it may run over several lines without breaking
// the sentence.
std::u16string SchedulerFailed(const std::u16string& command, const std::u16string& output) {
    return u"The daily backup could not be set up: " + Quoted(command) + u" failed." +
           (output.empty() ? u"" : u"\n" + output);
}

std::u16string VersionLine(const std::u16string& version) {
    return std::u16string(kProgramTitle) + u" " + version;
}

std::u16string UnknownCommand(const std::u16string& word) {
    return u"Unknown command " + Quoted(word) + u": use backup or restore.";
}

std::u16string UnknownOption(const std::u16string& option, const std::u16string& command) {
    return u"Unknown option " + Quoted(option) + u" for " + command + u".";
}

// The command becomes part of a line the user can type, so it has to be the exact command word:
// "restore" gives "corvane-tool restore FILE."
std::u16string MissingFileArgument(const std::u16string& command) {
    return u"Give the backup file: corvane-tool " + command + u" FILE.";
}

std::u16string ExtraArgument(const std::u16string& argument) {
    return u"One backup file only; " + Quoted(argument) + u" is one too many.";
}

std::u16string MissingOptionValue(const std::u16string& option) {
    return Quoted(option) + u" needs a value.";
}

// The full stop after the items is added here, as in CommandLineHelp, so the list must come
// without one.
std::u16string UnknownItem(const std::u16string& name, const std::u16string& items) {
    return u"There is no backup item " + Quoted(name) + u". The items are: " + items + u".";
}

} // namespace flows::texts

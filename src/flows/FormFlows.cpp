/*
 * Connects a button press to a flow. The page's controls are copied into a request, a FormFront is
 * made for that page, and the flow gets both, so it works on the values as they were at the press.
 * Overloads share names here: the one taking a Form prepares, the one taking a front does the
 * work.
 */
#include "flows/FormFlows.h"

#include "firefox/ProfilesFolderChoice.h"
#include "flows/BackupOperation.h"
#include "flows/FormFront.h"
#include "flows/RestoreOperation.h"
#include "flows/Texts.h"

namespace flows {

namespace {

// The password check box's ticked and not disabled.
bool PasswordWanted(const Form& form, std::string_view checkBox) {
    // The control's own setting is asked for, so a disabled parent alone does not drop the
    // password.
    return form.Checked(checkBox) && form.OwnEnabled(checkBox);
}

} // namespace

Outcome BackupButtonClick(Form& form, platform::Runner& runner, const std::u16string& appPath,
                          const std::u16string& profilesPath) {
    // The button's fixed choice; another caller can pass its own through RunBackup.
    return RunBackup(form, runner, appPath, profilesPath, WhileFirefoxRuns::Refuse);
}

Outcome RestoreButtonClick(Form& form, platform::Runner& runner, const std::u16string& appPath,
                           const std::u16string& profilesPath) {
    FormFront front(form, kRestorePage);
    return RunRestore(RestoreRequestOf(form, appPath, profilesPath), front, runner);
}

Outcome RunBackup(Form& form, platform::Runner& runner, const std::u16string& appPath,
                  const std::u16string& profilesPath, WhileFirefoxRuns whileFirefoxRuns) {
    // The request must be read before the flow runs: locking the page disables the password check
    // box, and a request read after that would hold no password.
    BackupRequest request = BackupRequestOf(form, appPath, profilesPath);
    request.whileFirefoxRuns = whileFirefoxRuns;
    FormFront front(form, kBackupPage);
    return RunBackup(request, front, runner);
}

BackupRequest BackupRequestOf(const Form& form, const std::u16string& appPath,
                              const std::u16string& profilesPath) {
    // The password starts as nothing, which keeps "no password wanted" apart from a ticked box
    // with empty edits.
    BackupRequest request{appPath, profilesPath, form.Text("BackupFileEdit"),
                          LeftOut(form.BackupItems()),
                          std::nullopt};
    // Both entries are taken as typed; they are not compared here.
    if (PasswordWanted(form, "BackupPasswordCheckBox"))
        request.password = {form.Text("BackupPasswordEdit1"), form.Text("BackupPasswordEdit2")};
    return request;
}

RestoreRequest RestoreRequestOf(const Form& form, const std::u16string& appPath,
                                const std::u16string& profilesPath) {
    RestoreRequest request{appPath, profilesPath, form.Text("RestoreFileEdit"), std::nullopt};
    if (PasswordWanted(form, "RestorePasswordCheckBox"))
        request.password = form.Text("RestorePasswordEdit");
    return request;
}

// Takes the same route from check boxes to patterns as a backup's request does for its items, but
// goes on to the patterns at once.
ExclusionSwitches BuildExclusionSwitches(const Form& form) {
    return ExclusionPatterns(LeftOut(form.BackupItems()));
}

std::u16string ProfilesFolderAtStart(Form& form) {
    const std::u16string folder = firefox::ChooseProfilesFolder();
    for (const char* label : {"BackupLabel", "RestoreLabel"})
        form.SetText(label, texts::ProfilesFolderShown(folder));
    return folder;
}

void FinishInterruptedRestore(Form& form, const std::u16string& profilesPath) {
    // Made without a page, since no button was pressed. The call below takes the front and so
    // picks the other overload, not this function again.
    FormFront front(form);
    FinishInterruptedRestore(front, profilesPath);
}

} // namespace flows

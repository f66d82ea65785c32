/*
 * Brings the password boxes in line with their check box: on while it is ticked and itself
 * enabled, emptied once it is unticked, and focused when the focus is on the check box. Both
 * functions read the form afresh, so a call after a lock or an unlock sets the boxes to match.
 */
#include "flows/PasswordBoxes.h"

namespace flows {

namespace {

// A failed focus move is of no consequence to anyone.
void TryFocus(Form& form, const char* control) {
    try {
        form.SetFocus(control);
    } catch (...) {
    }
}

} // namespace

void BackupPasswordCheckBoxClick(Form& form) {
    // The check box's own enabled setting: the lock disables it directly.
    const bool ticked = form.Checked("BackupPasswordCheckBox");
    const bool on = ticked && form.OwnEnabled("BackupPasswordCheckBox");
    form.SetEnabled("BackupPasswordEdit1", on);
    form.SetEnabled("BackupPasswordEdit2", on);
    // Tested on the tick alone: a ticked check box that the lock has disabled switches the edits
    // off but keeps their text.
    if (!ticked) {
        form.SetText("BackupPasswordEdit1", {});
        form.SetText("BackupPasswordEdit2", {});
    }
    if (form.FocusedControl() == "BackupPasswordCheckBox" &&
        form.OwnEnabled("BackupPasswordEdit1") && form.ActivePage() == 0)
        TryFocus(form, "BackupPasswordEdit1");
}

void RestorePasswordCheckBoxClick(Form& form) {
    const bool ticked = form.Checked("RestorePasswordCheckBox");
    const bool enabled = form.OwnEnabled("RestorePasswordCheckBox");
    form.SetEnabled("RestorePasswordEdit", ticked && enabled);
    if (!ticked)
        form.SetText("RestorePasswordEdit", {});
    if (form.FocusedControl() == "RestorePasswordCheckBox" && enabled &&
        form.OwnEnabled("RestorePasswordEdit") && form.ActivePage() == 1)
        TryFocus(form, "RestorePasswordEdit");
}

} // namespace flows

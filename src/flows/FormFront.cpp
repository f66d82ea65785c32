/*
 * Carries a flow's questions, notices and progress to the window. Two notions of page are in use:
 * progress text and bar go to whichever page is active at that moment, while locking and rewritten
 * entries go to the page the front was made for. On a page without the control concerned, the call
 * skips it.
 */
#include "flows/FormFront.h"

#include "flows/PasswordBoxes.h"

namespace flows {

namespace {

// An empty name stands for "no such label on this page"; callers test for it before they touch the
// form.
std::string_view ProgressLabelOf(int page) {
    return page == kBackupPage ? "BackupLabel" : page == kRestorePage ? "RestoreLabel" : "";
}

std::string_view ProgressBarOf(int page) {
    return page == kBackupPage    ? "BackupProgressBar"
           : page == kRestorePage ? "RestoreProgressBar"
                                  : "";
}

// The check box is disabled before its click handler is called, because the handler receives only
// the form and has to find the new state there. The other lock and both unlocks keep the same
// order.
void LockBackupPage(Form& form) {
    form.SetEnabled("PageControl", false);
    form.SetEnabled("BackupFileButton", false);
    form.SetEnabled("BackupFileEdit", false);
    for (const ItemCheckBox& item : form.BackupItems())
        form.SetEnabled(item.control, false);
    form.SetEnabled("BackupPasswordCheckBox", false);
    BackupPasswordCheckBoxClick(form);
}

// No earlier state is remembered: each control named here comes back enabled, whatever it was
// before the lock.
void UnlockBackupPage(Form& form) {
    for (const ItemCheckBox& item : form.BackupItems())
        form.SetEnabled(item.control, true);
    form.SetEnabled("BackupPasswordCheckBox", true);
    BackupPasswordCheckBoxClick(form);
    form.SetEnabled("PageControl", true);
    form.SetEnabled("BackupFileButton", true);
    form.SetEnabled("BackupFileEdit", true);
}

void LockRestorePage(Form& form) {
    form.SetEnabled("PageControl", false);
    form.SetEnabled("RestoreFileButton", false);
    form.SetEnabled("RestoreFileEdit", false);
    form.SetEnabled("RestorePasswordCheckBox", false);
    RestorePasswordCheckBoxClick(form);
}

void UnlockRestorePage(Form& form) {
    form.SetEnabled("PageControl", true);
    form.SetEnabled("RestoreFileButton", true);
    form.SetEnabled("RestorePasswordCheckBox", true);
    RestorePasswordCheckBoxClick(form);
    form.SetEnabled("RestoreFileEdit", true);
}

} // namespace

// A box closed without a button returns None, which counts as a no.
bool FormFront::Ask(const Question& question) {
    return form_.ShowMessage(BoxKind::Confirmation, QuestionText(question),
                             QuestionButtons(question)) == BoxButton::Yes;
}

void FormFront::Tell(const Notice& notice) {
    form_.ShowMessage(notice.kind, notice.text, notice.buttons);
}

// Waiting messages are handled even when no label was set, so the window keeps responding during a
// long run. Handlers can therefore run inside this call, which is why the page is locked
// meanwhile.
void FormFront::ShowProgressText(const std::u16string& text) {
    if (const std::string_view label = ProgressLabelOf(form_.ActivePage()); !label.empty())
        form_.SetText(label, text);
    form_.ProcessMessages();
}

// Passing nothing hides the bar. Unlike the text, this does not handle messages itself.
void FormFront::ShowPercent(std::optional<int> percent) {
    if (const std::string_view bar = ProgressBarOf(form_.ActivePage()); !bar.empty())
        form_.SetProgressBar(bar, percent);
}

void FormFront::SetBusy(bool busy) {
    form_.SetBusyCursor(busy);
    form_.ProcessMessages();
}

// A front made for neither page locks nothing, so calls from a flow without a page have no effect.
void FormFront::SetRunning(bool running) {
    if (page_ == kBackupPage)
        running ? LockBackupPage(form_) : UnlockBackupPage(form_);
    else if (page_ == kRestorePage)
        running ? LockRestorePage(form_) : UnlockRestorePage(form_);
}

// Writes the flow's version of an entry back into its edit box, so that the window shows the text
// in use.
void FormFront::Trimmed(Entry entry, const std::u16string& text) {
    if (const std::string_view edit = EditOf(entry); !edit.empty())
        form_.SetText(edit, text);
}

std::string_view FormFront::EditOf(Entry entry) const {
    switch (entry) {
    case Entry::File:
        return page_ == kBackupPage    ? "BackupFileEdit"
               : page_ == kRestorePage ? "RestoreFileEdit"
                                       : "";
    case Entry::Password:
        return page_ == kBackupPage    ? "BackupPasswordEdit1"
               : page_ == kRestorePage ? "RestorePasswordEdit"
                                       : "";
    // Only the backup page asks for the password twice; for a restore the empty name makes Trimmed
    // do nothing.
    case Entry::PasswordAgain:
        return page_ == kBackupPage ? "BackupPasswordEdit2" : "";
    }
    return "";
}

} // namespace flows

#include "flows/Progress.h"

#include "flows/Texts.h"

namespace flows {

namespace {

std::string_view ProgressLabelOf(int page) {
    return page == kBackupPage ? "BackupLabel" : page == kRestorePage ? "RestoreLabel" : "";
}

std::string_view ProgressBarOf(int page) {
    return page == kBackupPage    ? "BackupProgressBar"
           : page == kRestorePage ? "RestoreProgressBar"
                                  : "";
}

} // namespace

void SetProgressText(Form& form, const std::u16string& text) {
    if (const std::string_view label = ProgressLabelOf(form.ActivePage()); !label.empty())
        form.SetText(label, text);
    form.ProcessMessages();
}

void TellDone(Form& form, const std::u16string& text) {
    SetProgressText(form, texts::kDone);
    form.ShowMessage(BoxKind::Information, text, BoxButton::OK);
}

void TellFailed(Form& form, const std::u16string& text) {
    SetProgressText(form, texts::kError);
    form.ShowMessage(BoxKind::Error, text, BoxButton::OK);
}

void TellStopped(Form& form) {
    SetProgressText(form, texts::kStopped);
}

BusyScope::BusyScope(Form& form) : form_(form), bar_(ProgressBarOf(form.ActivePage())) {
    form_.SetBusyCursor(true);
    form_.ProcessMessages();
}

BusyScope::~BusyScope() {
    HideBar();
    form_.SetBusyCursor(false);
    form_.ProcessMessages();
}

void BusyScope::ShowPercent(int percent) {
    if (!bar_.empty())
        form_.SetProgressBar(bar_, percent);
}

void BusyScope::HideBar() {
    if (!bar_.empty())
        form_.SetProgressBar(bar_, std::nullopt);
}

} // namespace flows

#include "ui/WindowController.h"

#include "flows/FormFlows.h"
#include "flows/PasswordBoxes.h"
#include "firefox/ProfilesFolderChoice.h"
#include "platform/ScopeExit.h"
#include "flows/Texts.h"
#include "platform/Paths.h"
#include "platform/PendingFile.h"
#include "platform/TextList.h"
#include "ui/Layout.h"

#include <utility>

namespace ui {

using flows::BoxButton;

std::span<const Binding<WindowController>> HandlerTable() {
    static constexpr Binding<WindowController> kTable[] = {
        {"BackupButton", &WindowController::BackupButtonClick},
        {"RestoreButton", &WindowController::RestoreButtonClick},
        {"BackupPasswordCheckBox", &WindowController::BackupPasswordCheckBoxClick},
        {"RestorePasswordCheckBox", &WindowController::RestorePasswordCheckBoxClick},
        {"PageControl", &WindowController::PageControlChange},
    };
    return kTable;
}

std::vector<flows::ItemCheckBox> BackupItemsOf(const flows::Form& form) {
    std::vector<flows::ItemCheckBox> items;
    for (const Control* child : ChildrenOf("BackupItemsGroupBox"))
        if (child->item)
            items.push_back({std::string(child->name), *child->item, form.Checked(child->name)});
    return items;
}

WindowController::WindowController(flows::Form& form, platform::Runner& runner)
    : form_(form), runner_(runner) {}

void WindowController::FormCreate(const std::u16string& executablePath) {
    FAppPath = platform::FolderPartOf(executablePath);
    FProfilesPath = flows::ProfilesFolderAtStart(form_);
}

void WindowController::FinishInterruptedRestore() {
    // What a killed backup left beside its file goes first: it holds nothing
    // that anyone needs.
    platform::RemoveLeftoverPendingFolders();
    flows::FinishInterruptedRestore(form_, FProfilesPath);
}

template <class Flow> void WindowController::RunOperation(Flow flow, std::string_view button) {
    operationUnderWay_ = true;
    const platform::ScopeExit over([this] {
        operationUnderWay_ = false;
        stopping_ = false;
    });
    flow(form_, runner_, FAppPath, FProfilesPath);
    // The locked page lost the focus; once the result box has closed, the
    // keyboard is back on the button that started the run, the next one to
    // press.
    if (form_.OwnEnabled(button) && form_.OwnEnabled("PageControl"))
        form_.SetFocus(button);
}

void WindowController::BackupButtonClick() {
    RunOperation(flows::BackupButtonClick, "BackupButton");
}

void WindowController::RestoreButtonClick() {
    RunOperation(flows::RestoreButtonClick, "RestoreButton");
}

void WindowController::BackupPasswordCheckBoxClick() {
    flows::BackupPasswordCheckBoxClick(form_);
}

void WindowController::RestorePasswordCheckBoxClick() {
    flows::RestorePasswordCheckBoxClick(form_);
}

void WindowController::PageControlChange() {
    if (form_.ActivePage() != flows::kAboutPage)
        return;
    // Once shown, the licence text stays for the rest of the run; an empty
    // one is read again at the next visit.
    if (!form_.Text("AboutStaticText").empty())
        return;
    const std::u16string path = FAppPath + u"license.txt";
    if (!platform::FileExists(path))
        return;
    form_.SetText("AboutStaticText", platform::LoadTextList(path));
}

void WindowController::AskToStop(bool thenClose) {
    if (stopAsked_ || stopping_ || !runner_.Busy())
        return;
    stopAsked_ = true;
    const bool yes = form_.ShowMessage(flows::BoxKind::Confirmation,
                                       form_.ActivePage() == flows::kRestorePage
                                           ? flows::texts::kStopRestoreQuestion
                                           : flows::texts::kStopBackupQuestion,
                                       BoxButton::Yes | BoxButton::No) == BoxButton::Yes;
    stopAsked_ = false;
    if (!yes || !runner_.Busy())
        return; // No, or the run ended while the question was open
    stopping_ = true;
    closeAfterOperation_ = thenClose;
    runner_.Stop();
}

bool WindowController::TakeCloseAfterOperation() {
    return !operationUnderWay_ && std::exchange(closeAfterOperation_, false);
}

} // namespace ui

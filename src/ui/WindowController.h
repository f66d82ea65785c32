#pragma once
// What both windows do alike: their handlers, each one call into the
// flows; the two locations; whether an operation is under way, which the
// close guard reads; the question that stops a run; the licence text of the
// About page. Each window keeps only what is Qt's or Win32's: building its
// controls, the form over them, its runner, its keys and dialogs.

#include "flows/Form.h"
#include "platform/Runner.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// The backup items as both windows give them to the flows: the children of
// the Backup Items group in the layout's order, each with its kind of data
// from the layout table and its tick from the window.
std::vector<flows::ItemCheckBox> BackupItemsOf(const flows::Form& form);

class WindowController {
public:
    WindowController(flows::Form& form, platform::Runner& runner);

    // Creation: the program folder (that of the executable) and the
    // profiles folder, which both pages show until the first run.
    void FormCreate(const std::u16string& executablePath);
    // At start, before the window takes input.
    void FinishInterruptedRestore();

    // The handlers that reach the flows, bound by the handler table; the
    // window serves the others.
    void BackupButtonClick();
    void RestoreButtonClick();
    void BackupPasswordCheckBoxClick();
    void RestorePasswordCheckBoxClick();
    void PageControlChange();

    // The close guard: no close while an operation is under way.
    bool FormCloseQuery() const { return !operationUnderWay_; }
    // The close button, or Escape (`thenClose` false): while a run is under
    // way, asks whether to stop it. The window closes once the operation
    // has wound down (TakeCloseAfterOperation).
    void AskToStop(bool thenClose);
    // After a handler: true once, when a stop asked for by the close button
    // has ended the operation.
    bool TakeCloseAfterOperation();

    const std::u16string& AppPath() const { return FAppPath; }
    const std::u16string& ProfilesPath() const { return FProfilesPath; }

private:
    // Runs the flow of the button named `button`.
    template <class Flow> void RunOperation(Flow flow, std::string_view button);

    flows::Form& form_;
    platform::Runner& runner_;
    std::u16string FAppPath;      // the program folder, ending with the separator
    std::u16string FProfilesPath; // Firefox's profiles folder, no trailing separator

    bool operationUnderWay_ = false;
    bool stopAsked_ = false; // the question is on screen
    bool stopping_ = false;  // answered Yes during this operation
    bool closeAfterOperation_ = false;
};

// Which control's event calls which handler: a button's or a label's
// click, a check box's change of tick, the page control's change of page.
// `Owner` serves the handler: the controller those that reach the flows,
// the window its own (the file buttons and the link).
template <class Owner> struct Binding {
    std::string_view control;
    void (Owner::*handler)();
};

// The controls whose handlers the controller serves, each bound to it.
std::span<const Binding<WindowController>> HandlerTable();

// The handler that `table` binds to `control`; none when it binds none.
template <class Owner>
void (Owner::*HandlerOf(std::span<const Binding<Owner>> table, std::string_view control))() {
    for (const Binding<Owner>& binding : table)
        if (binding.control == control)
            return binding.handler;
    return nullptr;
}

} // namespace ui

/*
 * Stands in for the window in tests: control states live in a map filled from the layout table,
 * and calls that a test may want to check are also appended to public records. Every access by
 * name goes through State(), so a wrong name throws instead of passing unnoticed. RunChild() and
 * RunWork() note what is running in runningChild_ and working_, which Busy() reads and Stop() acts
 * on. The test's hooks are called from within those runs, so a hook can stop the very run that
 * called it.
 */
#include "FakeForm.h"

#include "platform/ScopeExit.h"
#include "platform/PlainRun.h"

#include <stdexcept>
#include <utility>

namespace kit {

FakeForm::FakeForm() {
    // Caption and flags are copied and may change, while `layout` points into the table itself,
    // which must therefore outlive the form.
    for (const ui::Control& control : ui::Controls())
        controls_.emplace(std::string(control.name),
                          ControlState{&control, std::u16string(control.caption), control.checked,
                                       control.enabled, control.visible, std::nullopt});
}

ControlState& FakeForm::State(std::string_view control) {
    // The map's std::less<> lets find() take the string_view without building a std::string.
    const auto found = controls_.find(control);
    if (found == controls_.end())
        throw std::logic_error("No control named " + std::string(control));
    return found->second;
}

const ControlState& FakeForm::State(std::string_view control) const {
    // The cast only shares the lookup: nothing is changed, and the result is const again for the
    // caller.
    return const_cast<FakeForm*>(this)->State(control);
}

std::vector<std::u16string> FakeForm::BoxTexts() const {
    std::vector<std::u16string> texts;
    for (const ShownBox& box : boxes)
        texts.push_back(box.text);
    return texts;
}

bool FakeForm::EffectiveEnabled(std::string_view control) const {
    // Climbs from the control through its parents until a parent name is empty. An enabled button
    // in a disabled group box gives false at the second step. An empty name gives true without any
    // lookup.
    for (std::string_view name = control; !name.empty(); name = State(name).layout->parent)
        if (!State(name).enabled)
            return false;
    return true;
}

std::u16string FakeForm::Text(std::string_view control) const {
    return State(control).text;
}

void FakeForm::SetText(std::string_view control, const std::u16string& text) {
    State(control).text = text;
}

bool FakeForm::Checked(std::string_view control) const {
    return State(control).checked;
}

void FakeForm::SetChecked(std::string_view control, bool checked) {
    State(control).checked = checked;
}

bool FakeForm::OwnEnabled(std::string_view control) const {
    return State(control).enabled;
}

void FakeForm::SetEnabled(std::string_view control, bool enabled) {
    State(control).enabled = enabled;
    enabledCalls.push_back({std::string(control), enabled});
}

std::vector<flows::ItemCheckBox> FakeForm::BackupItems() const {
    std::vector<flows::ItemCheckBox> items;
    // Children without an item, such as plain labels, are left out. The checked flag comes from
    // the current state, not from the layout's start value.
    for (const ui::Control* child : ui::ChildrenOf("BackupItemsGroupBox"))
        if (child->item)
            items.push_back({std::string(child->name), *child->item, State(child->name).checked});
    return items;
}

void FakeForm::SetFocus(std::string_view control) {
    // A control the user cannot reach takes no focus, as in the windows.
    if (!EffectiveEnabled(control))
        return;
    focus_ = control;
    focusMoves.push_back(focus_);
}

BoxButton FakeForm::ShowMessage(BoxKind kind, const std::u16string& text, BoxButtons buttons) {
    // Recorded before it is answered, so the box is still in the list when the answerer throws.
    boxes.push_back({kind, text, buttons, busyDepth > 0});
    if (answerer)
        return answerer(boxes.back());
    if (buttons == (BoxButton::Yes | BoxButton::No))
        return yesNoAnswer;
    return buttons.Has(BoxButton::OK) ? BoxButton::OK : BoxButton::No;
}

void FakeForm::SetProgressBar(std::string_view control, std::optional<int> percent) {
    ControlState& bar = State(control);
    // Hiding the bar keeps its last progress value: after 40 and then nothing, the state is
    // invisible with progress 40.
    bar.visible = percent.has_value();
    if (percent)
        bar.progress = percent;
    progressSteps.push_back({std::string(control), percent});
}

void FakeForm::SetBusyCursor(bool busy) {
    busyDepth += busy ? 1 : -1;
    // The flag stays set once raised, so a surplus "off" shows even if a later "on" brings the
    // depth back to 0.
    if (busyDepth < 0)
        busyWentNegative = true;
}

platform::ChildOutcome FakeForm::RunChild(const platform::ChildProcess& child,
                                          const platform::OutputSink& onOutput) {
    children.push_back(child);
    stopped_ = false;
    if (beforeChild)
        beforeChild();
    platform::ChildOutcome outcome = kit::RunChild(child, onOutput, [this](long processId) {
        // The id is set before the hook is called, because Stop() does nothing for a child while
        // it is 0.
        runningChild_ = processId;
        if (whileChildRuns)
            whileChildRuns(processId);
    });
    runningChild_ = 0;
    // Hands the stop mark over to this outcome and clears it, so that it cannot reach the next
    // child.
    outcome.stopped = std::exchange(stopped_, false);
    if (afterChild)
        afterChild();
    return outcome;
}

void FakeForm::RunWork(const std::function<void(platform::Work&)>& work,
                       const platform::PercentSink& onPercent) {
    ++worksRun;
    platform::WorkThread thread;
    working_ = &thread;
    // Declared after the thread and so run before the thread is destroyed, also when the work
    // throws: Stop() never meets a dangling pointer.
    const platform::ScopeExit notWorking([this] { working_ = nullptr; });
    platform::RunWorkPlainly(thread, work, [&](int percent) {
        if (onPercent)
            onPercent(percent);
        if (whileWorkRuns)
            whileWorkRuns(percent);
    });
}

void FakeForm::Stop() {
    if (working_)
        working_->RequestStop();
    // With no child there is no process to end and no outcome to mark. A running work has already
    // been asked to stop above.
    if (runningChild_ == 0)
        return;
    stopped_ = true;
    EndProcess(runningChild_);
}

} // namespace kit

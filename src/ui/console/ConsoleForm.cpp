/*
 * Plays the window's part for the command line, so that the same operations run without widgets. A
 * map filled from the layout table keeps each control's text, tick and enabled state, and the
 * operations read and write it by control name. Status texts, messages and percentages go to the
 * output as they come, and what was said last and refused on the way settles the exit code.
 */
#include "ui/console/ConsoleForm.h"

#include "operations/Texts.h"
#include "ui/Layout.h"
#include "ui/WindowController.h"

#include <stdexcept>

namespace ui::console {

using operations::BoxButton;
namespace texts = operations::texts;

ConsoleForm::ConsoleForm(ConsoleOutput& output, bool answerYes)
    : output_(output), answerYes_(answerYes) {
    for (const Control& control : Controls())
        controls_.emplace(std::string(control.name),
                          State{std::u16string(control.caption), control.checked, control.enabled});
}

// Success outweighs a refusal: a question answered No, followed by a final done text, still gives
// kDone.
ExitCode ConsoleForm::Outcome() const {
    if (done_)
        return kDone;
    return refused_ ? kRefused : kFailed;
}

ConsoleForm::State& ConsoleForm::StateOf(std::string_view control) {
    const auto found = controls_.find(control);
    // A name missing from the layout is a mistake in the program, so it throws rather than adding
    // a control.
    if (found == controls_.end())
        throw std::logic_error("no control " + std::string(control));
    return found->second;
}

const ConsoleForm::State& ConsoleForm::StateOf(std::string_view control) const {
    return const_cast<ConsoleForm*>(this)->StateOf(control);
}

std::u16string ConsoleForm::Text(std::string_view control) const {
    return StateOf(control).text;
}

void ConsoleForm::SetText(std::string_view control, const std::u16string& text) {
    StateOf(control).text = text;
    if (!showProgress_ || (control != "BackupLabel" && control != "RestoreLabel"))
        return;
    // Set anew by each status text, so only the last one counts: a done text followed by another
    // leaves this false.
    done_ = text == texts::kDone;
    output_.Line(text);
}

bool ConsoleForm::Checked(std::string_view control) const {
    return StateOf(control).checked;
}

void ConsoleForm::SetChecked(std::string_view control, bool checked) {
    StateOf(control).checked = checked;
}

bool ConsoleForm::OwnEnabled(std::string_view control) const {
    return StateOf(control).enabled;
}

void ConsoleForm::SetEnabled(std::string_view control, bool enabled) {
    StateOf(control).enabled = enabled;
}

std::vector<operations::BackupItem> ConsoleForm::BackupItems() const {
    return BackupItemsOf(*this);
}

void ConsoleForm::SetFocus(std::string_view control) {
    focus_ = std::string(control);
}

BoxButton ConsoleForm::ShowMessage(operations::BoxKind kind, const std::u16string& text,
                                   operations::BoxButtons buttons) {
    output_.Line(std::u16string(texts::BoxTitle(kind)) + u": " + text);
    lastBox_ = text;
    // Nobody is there to ask, so the answer comes from the command's yes option; a No is
    // remembered for the exit code.
    if (buttons.Has(BoxButton::Yes)) {
        if (answerYes_) {
            output_.Line(texts::kAnsweredYes);
            return BoxButton::Yes;
        }
        output_.Line(texts::kNotAnsweredYes);
        refused_ = true;
        return BoxButton::No;
    }
    return buttons.Has(BoxButton::OK) ? BoxButton::OK : BoxButton::No;
}

void ConsoleForm::SetProgressBar(std::string_view control, std::optional<int> percent) {
    // Looked up only so that an unknown name throws; no percentage is stored.
    StateOf(control);
    output_.Percent(percent);
}

} // namespace ui::console

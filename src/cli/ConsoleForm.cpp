/*
 * Plays the window for the flows when there is none: the controls' states live in a map filled
 * from the layout table, and progress texts, boxes and percentages go to the ConsoleOutput.
 * SetText and ShowMessage also note what was shown, and End works out the run's result from those
 * notes, so it is to be asked after the flows have finished. ShowProgress must come before them,
 * or a Done text is neither printed nor noted.
 */
#include "cli/ConsoleForm.h"

#include "flows/Texts.h"
#include "ui/Layout.h"
#include "ui/WindowController.h"

#include <stdexcept>

namespace cli {

using flows::BoxButton;
namespace texts = flows::texts;
using ui::Control;
using ui::Controls;

namespace {

// A box that only closes (the window's No alone) is a check's refusal:
// the run never began.
bool IsRefusal(flows::BoxKind kind, flows::BoxButtons buttons) {
    // A box with OK or Yes, or a confirmation with whatever buttons, is no refusal.
    return kind != flows::BoxKind::Confirmation && !buttons.Has(BoxButton::OK) &&
           !buttons.Has(BoxButton::Yes);
}

// A refusal ends the program with exit code 1: it is no mere information.
std::u16string_view TitleOf(flows::BoxKind kind, flows::BoxButtons buttons) {
    return texts::BoxTitle(IsRefusal(kind, buttons) ? flows::BoxKind::Error : kind);
}

// The window's words, except where they speak of its controls.
std::u16string InCommandLineWords(const std::u16string& text) {
    const std::u16string_view tickTheBox = texts::kPasswordNeeded;
    // Only the ending is exchanged; the words before it stay, and a text with another ending is
    // returned unchanged.
    if (!text.ends_with(tickTheBox))
        return text;
    return text.substr(0, text.size() - tickTheBox.size()) + texts::kPasswordNeededOnCommandLine;
}

} // namespace

ConsoleForm::ConsoleForm(ConsoleOutput& output, bool answerYes)
    : output_(output), answerYes_(answerYes) {
    for (const Control& control : Controls())
        controls_.emplace(std::string(control.name),
                          State{std::u16string(control.caption), control.checked, control.enabled});
}

RunEnd ConsoleForm::End() const {
    // The order decides: Done outweighs a declined question, and a declined question outweighs the
    // last box. A run that showed no box at all ends as Failed with an empty text.
    if (doneReached_)
        return {RunEnd::Kind::Done, {}};
    if (declined_)
        return {RunEnd::Kind::Declined, lastBox_};
    return {lastBoxRefused_ ? RunEnd::Kind::Refused : RunEnd::Kind::Failed, lastBox_};
}

ConsoleForm::State& ConsoleForm::StateOf(std::string_view control) {
    const auto found = controls_.find(control);
    if (found == controls_.end())
        throw std::logic_error("no control " + std::string(control));
    return found->second;
}

const ConsoleForm::State& ConsoleForm::StateOf(std::string_view control) const {
    // The cast lets both overloads share one lookup; the other one changes nothing, and the result
    // is const again.
    return const_cast<ConsoleForm*>(this)->StateOf(control);
}

std::u16string ConsoleForm::Text(std::string_view control) const {
    return StateOf(control).text;
}

void ConsoleForm::SetText(std::string_view control, const std::u16string& text) {
    StateOf(control).text = text;
    // The text is stored in any case, so Text returns it; only the two progress labels are also
    // printed.
    if (!showProgress_ || (control != "BackupLabel" && control != "RestoreLabel"))
        return;
    // Assigned each time, so a later progress text other than Done takes the mark back.
    doneReached_ = text == texts::kDone;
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

std::vector<flows::ItemCheckBox> ConsoleForm::BackupItems() const {
    return ui::BackupItemsOf(*this);
}

void ConsoleForm::SetFocus(std::string_view control) {
    focus_ = std::string(control);
}

flows::BoxButton ConsoleForm::ShowMessage(flows::BoxKind kind, const std::u16string& text,
                                          flows::BoxButtons buttons) {
    lastBox_ = InCommandLineWords(text);
    lastBoxRefused_ = IsRefusal(kind, buttons);
    output_.Line(std::u16string(TitleOf(kind, buttons)) + u": " + lastBox_);
    // Yes among the buttons makes the box a question. The declined mark is not cleared again, so
    // one question left without a Yes counts for the rest of the run.
    if (buttons.Has(flows::BoxButton::Yes)) {
        if (answerYes_) {
            output_.Line(texts::kAnsweredYes);
            return flows::BoxButton::Yes;
        }
        output_.Line(texts::kNotAnsweredYes);
        declined_ = true;
        return flows::BoxButton::No;
    }
    return buttons.Has(flows::BoxButton::OK) ? flows::BoxButton::OK : flows::BoxButton::No;
}

void ConsoleForm::SetProgressBar(std::string_view control, std::optional<int> percent) {
    // Called only for its check: an unknown name throws here as in the other methods. The
    // percentage is passed on and not stored.
    StateOf(control);
    output_.Percent(percent);
}

} // namespace cli

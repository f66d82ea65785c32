#pragma once
// A window without a window: the form that the flows talk to, with its
// controls made from the layout table in their start state. It records what
// the flows do to it (boxes, enabled-state calls, the progress bar, the busy
// cursor, window catch-ups, focus moves, children run) and runs the REAL
// child process it is given.

#include "ChildRun.h"
#include "ui/Form.h"
#include "ui/Layout.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

struct ShownBox {
    ui::BoxKind kind;
    std::u16string text;
    ui::BoxButtons buttons;
    bool busy; // the busy cursor was on while the box was up
};

struct EnabledCall {
    std::string control;
    bool enabled;
    bool operator==(const EnabledCall&) const = default;
};

struct ProgressStep {
    std::string control;
    std::optional<int> percent; // nothing: hidden
    bool operator==(const ProgressStep&) const = default;
};

struct ControlState {
    const ui::Control* layout;
    std::u16string text;
    bool checked;
    bool enabled; // its own setting
    bool visible;
    std::optional<int> progress;
};

class FakeForm : public ui::Form {
public:
    FakeForm();

    // A control's state by name; throws std::logic_error for a name the
    // layout does not have, as the windows do.
    ControlState& State(std::string_view control);
    const ControlState& State(std::string_view control) const;
    void SetActivePage(int page) { activePage_ = page; }
    std::vector<std::u16string> BoxTexts() const;
    // Enabled and the same for each parent: what the user could reach.
    bool EffectiveEnabled(std::string_view control) const;

    // Answers each box; may throw, which is how a test sends an error out of
    // a flow. Without it a box is answered by its one button, and a Yes/No
    // box by `yesNoAnswer`.
    std::function<ui::BoxButton(const ShownBox&)> answerer;
    ui::BoxButton yesNoAnswer = ui::BoxButton::No;
    // Called while a child runs (see ChildRun.h).
    WhileChildRuns whileChildRuns;

    std::vector<ShownBox> boxes;
    std::vector<EnabledCall> enabledCalls; // every call, in order, also those that change nothing
    std::vector<ProgressStep> progressSteps;
    std::vector<ui::ChildProcess> children;
    std::vector<std::string> focusMoves;
    int busyDepth = 0;
    bool busyWentNegative = false;
    int processMessagesCalls = 0;

    // ui::Form
    std::u16string Text(std::string_view control) const override;
    void SetText(std::string_view control, const std::u16string& text) override;
    bool Checked(std::string_view control) const override;
    void SetChecked(std::string_view control, bool checked) override;
    bool OwnEnabled(std::string_view control) const override;
    void SetEnabled(std::string_view control, bool enabled) override;
    std::vector<ui::BackupItem> BackupItems() const override;
    int ActivePage() const override { return activePage_; }
    std::string FocusedControl() const override { return focus_; }
    void SetFocus(std::string_view control) override;
    ui::BoxButton ShowMessage(ui::BoxKind kind, const std::u16string& text,
                              ui::BoxButtons buttons) override;
    void SetProgressBar(std::string_view control, std::optional<int> percent) override;
    void SetBusyCursor(bool busy) override;
    void ProcessMessages() override { ++processMessagesCalls; }
    ui::ChildOutcome RunChild(const ui::ChildProcess& child,
                              const std::function<void(std::string_view)>& onOutput) override;

private:
    std::map<std::string, ControlState, std::less<>> controls_;
    int activePage_ = 0;
    std::string focus_;
};

} // namespace kit

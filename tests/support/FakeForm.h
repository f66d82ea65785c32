#pragma once
// A window without a window: the form that the flows talk to, with its
// controls made from the layout table in their start state, and its runner.
// It records what the flows do to it (boxes, enabled-state calls, the
// progress bar, the busy cursor, window catch-ups, focus moves, children
// run) and runs the REAL child process it is given.

#include "ChildRun.h"
#include "flows/Form.h"
#include "platform/Runner.h"
#include "platform/WorkThread.h"
#include "ui/Layout.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

using flows::BoxButton;
using flows::BoxButtons;
using flows::BoxKind;

struct ShownBox {
    BoxKind kind;
    std::u16string text;
    BoxButtons buttons;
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

class FakeForm : public flows::Form, public platform::Runner {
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
    std::function<BoxButton(const ShownBox&)> answerer;
    BoxButton yesNoAnswer = BoxButton::No;
    // Called while a child runs (see ChildRun.h); Stop() may be called there.
    WhileChildRuns whileChildRuns;
    // Called just before a child starts, and once it has ended: what else
    // happens on the machine meanwhile (the archiver removed, a file gone).
    std::function<void()> beforeChild;
    std::function<void()> afterChild;
    // Called on the test's thread while a file work runs on its own, at each
    // percentage it reports; Stop() may be called there.
    std::function<void(int percent)> whileWorkRuns;
    int worksRun = 0;

    std::vector<ShownBox> boxes;
    std::vector<EnabledCall> enabledCalls; // every call, in order, also those that change nothing
    std::vector<ProgressStep> progressSteps;
    std::vector<platform::ChildProcess> children;
    std::vector<std::string> focusMoves;
    int busyDepth = 0;
    bool busyWentNegative = false;
    int processMessagesCalls = 0;

    // flows::Form
    std::u16string Text(std::string_view control) const override;
    void SetText(std::string_view control, const std::u16string& text) override;
    bool Checked(std::string_view control) const override;
    void SetChecked(std::string_view control, bool checked) override;
    bool OwnEnabled(std::string_view control) const override;
    void SetEnabled(std::string_view control, bool enabled) override;
    std::vector<flows::ItemCheckBox> BackupItems() const override;
    int ActivePage() const override { return activePage_; }
    std::string FocusedControl() const override { return focus_; }
    void SetFocus(std::string_view control) override;
    BoxButton ShowMessage(BoxKind kind, const std::u16string& text, BoxButtons buttons) override;
    void SetProgressBar(std::string_view control, std::optional<int> percent) override;
    void SetBusyCursor(bool busy) override;
    void ProcessMessages() override { ++processMessagesCalls; }

    // platform::Runner
    platform::ChildOutcome RunChild(const platform::ChildProcess& child,
                                    const platform::OutputSink& onOutput) override;
    void RunWork(const std::function<void(platform::Work&)>& work,
                 const platform::PercentSink& onPercent) override;
    bool Busy() const override { return runningChild_ != 0 || working_ != nullptr; }
    // Ends the running child at once, its outcome saying stopped; asks a
    // running work to stop.
    void Stop() override;

private:
    std::map<std::string, ControlState, std::less<>> controls_;
    int activePage_ = 0;
    std::string focus_;
    long runningChild_ = 0;
    bool stopped_ = false;
    platform::WorkThread* working_ = nullptr;
};

} // namespace kit

#pragma once
// The window as the command line has it: the flows' form with the
// controls of the layout table and no widgets. Progress texts and boxes
// become lines on standard error, in the command line's own words where the
// window's would mislead; a question is answered Yes only when the command
// said --yes, and refused otherwise. What the flows showed tells how the run
// ended (RunEnd.h).

#include "cli/ConsoleOutput.h"
#include "cli/RunEnd.h"
#include "flows/Form.h"

#include <map>
#include <string>

namespace cli {

class ConsoleForm : public flows::Form {
public:
    ConsoleForm(ConsoleOutput& output, bool answerYes);

    // From now on the progress texts are shown: the ones set at creation
    // (the profiles folder) are the window's alone.
    void ShowProgress() { showProgress_ = true; }
    void SetActivePage(int page) { activePage_ = page; }
    // Done when the run reached its Done, declined when a question was not
    // answered Yes, refused when its last box was a check's refusal, failed
    // otherwise; why, as the last box said.
    RunEnd End() const;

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
    flows::BoxButton ShowMessage(flows::BoxKind kind, const std::u16string& text,
                                 flows::BoxButtons buttons) override;
    void SetProgressBar(std::string_view control, std::optional<int> percent) override;
    void SetBusyCursor(bool) override {}
    void ProcessMessages() override {}

private:
    struct State {
        std::u16string text;
        bool checked = false;
        bool enabled = true;
    };
    // Throws std::logic_error for a name the layout does not have, as the windows do.
    State& StateOf(std::string_view control);
    const State& StateOf(std::string_view control) const;

    ConsoleOutput& output_;
    bool answerYes_;
    std::map<std::string, State, std::less<>> controls_;
    int activePage_ = flows::kBackupPage;
    std::string focus_;
    bool showProgress_ = false;
    bool doneReached_ = false;
    bool declined_ = false;
    bool lastBoxRefused_ = false;
    std::u16string lastBox_;
};

} // namespace cli

#pragma once
// How a flow tells the user where a run stands: the progress text of the
// active page, its progress bar, the busy cursor, and the run's end.

#include "flows/Form.h"

#include <string>
#include <string_view>

namespace flows {

// Puts the text on the active page's progress label and lets the window
// catch up, so that it shows during a run. Another page: no label changes.
void SetProgressText(Form& form, const std::u16string& text);

// "Done." and the information box.
void TellDone(Form& form, const std::u16string& text);
// "Error." and an error box.
void TellFailed(Form& form, const std::u16string& text);
// A run the user stopped, or chose not to go on with: "Stopped.", and no
// box of its own, since they chose it.
void TellStopped(Form& form);

// The busy cursor and the active page's progress bar for the length of a
// run; both go on every way out, an escaping error included.
class BusyScope {
public:
    explicit BusyScope(Form& form);
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
    ~BusyScope();

    void ShowPercent(int percent);
    void HideBar();

private:
    Form& form_;
    std::string_view bar_; // empty: the page has none
};

} // namespace flows

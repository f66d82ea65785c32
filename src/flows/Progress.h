#pragma once
// How a flow tells the user where a run stands and how it ended: the
// progress text, the percentage, the busy time of a long step, and the end
// told and returned as an outcome.

#include "flows/FrontEnd.h"
#include "flows/Outcome.h"

#include <string>

namespace flows {

// "Done." and the information box.
Outcome TellDone(FrontEnd& front, const std::u16string& text);
// "Error." and an error box.
Outcome TellFailed(FrontEnd& front, const std::u16string& text);
// A run the user stopped: "Stopped.", and no box of its own, since they chose it.
Outcome TellStopped(FrontEnd& front);
// A question not answered Yes in the middle of a run: "Stopped." too.
Outcome TellAnsweredNo(FrontEnd& front);
// A check's refusal: its box, and nothing else.
Outcome Refuse(FrontEnd& front, const Notice& notice);

// The front end's busy time and percentage for the length of a step; both
// end on every way out, an escaping error included.
class BusyScope {
public:
    explicit BusyScope(FrontEnd& front);
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
    ~BusyScope();

    void ShowPercent(int percent) { front_.ShowPercent(percent); }
    void HideBar() { front_.ShowPercent(std::nullopt); }

private:
    FrontEnd& front_;
};

// The run proper, from the end of the checks to the return
// (FrontEnd::SetRunning).
class RunningScope {
public:
    explicit RunningScope(FrontEnd& front) : front_(front) { front_.SetRunning(true); }
    RunningScope(const RunningScope&) = delete;
    RunningScope& operator=(const RunningScope&) = delete;
    ~RunningScope() { front_.SetRunning(false); }

private:
    FrontEnd& front_;
};

} // namespace flows

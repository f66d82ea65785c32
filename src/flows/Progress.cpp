/*
 * Ends a run in the front end and returns the matching outcome, whose text is the one the box
 * showed, or empty where there was no box. BusyScope brackets a long step.
 */
#include "flows/Progress.h"

#include "flows/Texts.h"

namespace flows {

Outcome TellDone(FrontEnd& front, const std::u16string& text) {
    // Set before the box, so the end already stands on the label if Tell waits for the user.
    front.ShowProgressText(texts::kDone);
    front.Tell({BoxKind::Information, text, BoxButton::OK});
    return {Outcome::End::Done, text};
}

Outcome TellFailed(FrontEnd& front, const std::u16string& text) {
    front.ShowProgressText(texts::kError);
    front.Tell({BoxKind::Error, text, BoxButton::OK});
    return {Outcome::End::Failed, text};
}

Outcome TellStopped(FrontEnd& front) {
    front.ShowProgressText(texts::kStopped);
    return {Outcome::End::Stopped, {}};
}

Outcome TellAnsweredNo(FrontEnd& front) {
    front.ShowProgressText(texts::kStopped);
    return {Outcome::End::AnsweredNo, {}};
}

Outcome Refuse(FrontEnd& front, const Notice& notice) {
    front.Tell(notice);
    return {Outcome::End::Refused, notice.text};
}

BusyScope::BusyScope(FrontEnd& front) : front_(front) {
    front_.SetBusy(true);
}

BusyScope::~BusyScope() {
    // A step left early by a return or an exception has not hidden its percentage itself.
    HideBar();
    front_.SetBusy(false);
}

} // namespace flows

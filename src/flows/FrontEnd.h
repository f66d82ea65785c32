#pragma once
// The one interface through which a backup or a restore reaches its user:
// the questions, the notices, and where the run stands. The windows put it
// on their controls (FormFront), the command line on its streams.

#include "flows/Boxes.h"
#include "flows/Questions.h"

#include <optional>
#include <string>

namespace flows {

// An information or error box: the text, and the buttons the box has always had.
struct Notice {
    BoxKind kind;
    std::u16string text;
    BoxButtons buttons = BoxButton::OK;
};

// The texts a request brings as the user typed them.
enum class Entry { File, Password, PasswordAgain };

class FrontEnd {
public:
    virtual ~FrontEnd() = default;

    // True for Yes.
    virtual bool Ask(const Question& question) = 0;
    virtual void Tell(const Notice& notice) = 0;
    // Where the run stands, shown at once.
    virtual void ShowProgressText(const std::u16string& text) = 0;
    // A percentage of the current step; nothing hides it.
    virtual void ShowPercent(std::optional<int> percent) = 0;

    // For the length of each long step.
    virtual void SetBusy(bool) {}
    // True once the checks have passed and the run proper begins; false
    // when it is over, before the flow returns.
    virtual void SetRunning(bool) {}
    // The flow uses an entry trimmed, when it first reads it: a front end
    // that shows the entry shows it so.
    virtual void Trimmed(Entry, const std::u16string&) {}
};

} // namespace flows

#pragma once
// How a backup or a restore ended, as a value: what the command line's exit
// code and the schedule's log line come from. The user has been told
// already, through the front end.

#include <string>

namespace flows {

struct Outcome {
    enum class End {
        Done,       // text: what the end's box said
        Failed,     // text: the failure's box, its cause on the second line
        Refused,    // a check refused before anything changed; text: its box
        Stopped,    // the user, or the run's end, stopped it
        AnsweredNo, // a question was not answered Yes
    };
    End end;
    std::u16string text;

    bool operator==(const Outcome&) const = default;
};

} // namespace flows

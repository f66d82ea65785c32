#include "operations/Texts.h"
#include "ui/console/ConsoleForm.h"
#include "ui/console/Schedule.h"

namespace ui::console {

// The Task Scheduler task comes next; until then the schedule says so.
int TurnScheduleOn(const Command&, const std::u16string&, ConsoleOutput& output) {
    output.Line(u"Error: " + std::u16string(operations::texts::kNoScheduleHere));
    return kFailed;
}

int TurnScheduleOff(ConsoleOutput& output) {
    return TurnScheduleOn({}, {}, output);
}

} // namespace ui::console

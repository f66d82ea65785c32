#pragma once
// A restore: every check in its order, the questions, the backup's test
// into a staging folder, and the swap into the profiles folder.

#include "flows/FrontEnd.h"
#include "flows/Outcome.h"
#include "flows/Requests.h"
#include "platform/Runner.h"

#include <string>

namespace flows {

Outcome RunRestore(const RestoreRequest& request, FrontEnd& front, platform::Runner& runner);

// At start, before the window takes input: a restore that a killed program
// left unfinished is completed or taken back, and the user is told which.
void FinishInterruptedRestore(FrontEnd& front, const std::u16string& profilesPath);

} // namespace flows

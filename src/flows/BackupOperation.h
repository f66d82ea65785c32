#pragma once
// A backup: every check in its order, the questions, the copies it makes,
// the archive, and the new file put in place of the old one.

#include "flows/FrontEnd.h"
#include "flows/Outcome.h"
#include "flows/Requests.h"
#include "platform/Runner.h"

namespace flows {

Outcome RunBackup(const BackupRequest& request, FrontEnd& front, platform::Runner& runner);

} // namespace flows

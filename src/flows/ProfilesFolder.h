#pragma once
// The profiles folder the flows back up and restore, for the front ends
// that check a place against it before any flow runs (the daily backup).

#include <string>

namespace flows {

// The folder Firefox used last, of this user's candidates.
std::u16string ProfilesFolder();

} // namespace flows

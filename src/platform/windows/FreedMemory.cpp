#include "platform/FreedMemory.h"

namespace platform {

// The Windows heap gives large freed blocks back to the system itself.
void GiveBackFreedMemory() noexcept {}

} // namespace platform

/*
 * Asks the C library to return freed heap memory to the system.
 */
#include "platform/FreedMemory.h"

#include <malloc.h>

namespace platform {

void GiveBackFreedMemory() noexcept {
    ::malloc_trim(0);
}

} // namespace platform

#pragma once

namespace platform {

// Hands memory the program has freed back to the system. After a run over
// many files the allocator keeps the large blocks it freed for reuse, and a
// second run beside them would double the program's size; once a button's
// run has ended, nothing needs them.
void GiveBackFreedMemory() noexcept;

} // namespace platform

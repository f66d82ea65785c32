#pragma once
// The set-up's change to the kept passwords, all or nothing: the secret
// store ends up holding the new daily backup's password alone (or none), or,
// should a step of the set-up fail, exactly what it held before.

#include "schedule/SecretStore.h"

#include <optional>
#include <string>

namespace schedule {

class PasswordChange {
public:
    // Keeps `password` (none: the new schedule has none) for the folder and
    // forgets every other daily backup's. The set-up's error line when that
    // fails: the store is then as it was.
    std::optional<std::u16string> Make(const std::u16string& folder,
                                       const std::optional<std::u16string>& password);
    // A later step of the set-up failed: the store as it was before Make.
    void Undo() noexcept;

private:
    KeptPasswords before_;
    std::u16string folder_;
    bool kept_ = false;
};

} // namespace schedule

#pragma once
// The rules an entered password must pass, and what an accepted one becomes.

#include <optional>
#include <string>

namespace flows {

// The password switch, as data: the password that 7-Zip is given (on its
// standard input), or none when no password is asked for.
using PasswordSwitch = std::optional<std::u16string>;

// The outcome of the password rules: either a refusal, with the text of the
// error box to show, or the accepted password.
struct PasswordVerdict {
    std::u16string refusal; // empty when accepted
    std::u16string password;

    bool Accepted() const { return refusal.empty(); }
};

// The entries come already trimmed, as the page's boxes hold them. Lengths
// are UTF-16 code units; nothing is normalised, letter case counts.
PasswordVerdict CheckBackupPassword(const std::u16string& first, const std::u16string& second);
PasswordVerdict CheckRestorePassword(const std::u16string& entry);

} // namespace flows

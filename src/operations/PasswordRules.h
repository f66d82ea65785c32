#pragma once

#include <string>

namespace operations {

inline constexpr char16_t kBackupPasswordLengthMessage[] =
    u"You should choose a strong password, between 3 and 16 characters.";
inline constexpr char16_t kRestorePasswordLengthMessage[] =
    u"You should enter a strong password, between 3 and 16 characters.";
inline constexpr char16_t kPasswordMismatchMessage[] = u"The passowrds you entered don't macth.";
inline constexpr char16_t kPasswordQuoteMessage[] = u"Do not use quotes in your password.";

// The outcome of the password rules: either a refusal, with the text of the
// error box to show, or the password switch for the argument strings.
struct PasswordVerdict {
    std::u16string refusal; // empty when accepted
    std::u16string passwordSwitch;

    bool Accepted() const { return refusal.empty(); }
};

// The entries come already trimmed, as the page's boxes hold them. Lengths
// are UTF-16 code units; nothing is normalised, letter case counts.
PasswordVerdict CheckBackupPassword(const std::u16string& first, const std::u16string& second);
PasswordVerdict CheckRestorePassword(const std::u16string& entry);

// " -p\"" + password + "\" ": always with a space at each end, last in its
// argument string.
std::u16string PasswordSwitch(const std::u16string& password);

} // namespace operations

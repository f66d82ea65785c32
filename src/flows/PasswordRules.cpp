/*
 * Applies the password rules in a fixed order; the first one broken picks the message, and an
 * accepted password is returned unchanged.
 */
#include "flows/PasswordRules.h"

#include "flows/FileNames.h"
#include "flows/Texts.h"

namespace flows {

namespace {

constexpr std::size_t kShortest = 3;
constexpr std::size_t kLongest = 16;

bool BadLength(const std::u16string& password) {
    // Both limits are allowed: 3 and 16 units pass, 2 and 17 do not, and an empty entry fails
    // here.
    return password.size() < kShortest || password.size() > kLongest;
}

PasswordVerdict Refuse(const char16_t* message) {
    return {message, {}};
}

} // namespace

PasswordVerdict CheckBackupPassword(const std::u16string& first, const std::u16string& second) {
    if (BadLength(first))
        return Refuse(texts::kBackupPasswordLength);
    if (first != second)
        return Refuse(texts::kPasswordMismatch);
    // The entries are equal by now, so testing one covers both.
    if (HasDoubleQuote(first))
        return Refuse(texts::kPasswordQuote);
    return {{}, first};
}

PasswordVerdict CheckRestorePassword(const std::u16string& entry) {
    if (BadLength(entry))
        return Refuse(texts::kRestorePasswordLength);
    if (HasDoubleQuote(entry))
        return Refuse(texts::kPasswordQuote);
    return {{}, entry};
}

} // namespace flows

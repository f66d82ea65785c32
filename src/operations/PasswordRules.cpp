/*
 * Applies the password rules in a fixed order, the first broken one choosing the message, and
 * builds the switch only for a password that passes them all.
 */
#include "PasswordRules.h"

#include "FileNames.h"

namespace operations {

namespace {

constexpr std::size_t kShortest = 3;
constexpr std::size_t kLongest = 16;

bool BadLength(const std::u16string& password) {
    return password.size() < kShortest || password.size() > kLongest;
}

// The message must not be empty, since an empty refusal means accepted.
PasswordVerdict Refuse(const char16_t* message) {
    return {message, {}};
}

} // namespace

PasswordVerdict CheckBackupPassword(const std::u16string& first, const std::u16string& second) {
    if (BadLength(first))
        return Refuse(kBackupPasswordLengthMessage);
    // Once the two are equal, the length and quote tests on the first hold for the second too.
    if (first != second)
        return Refuse(kPasswordMismatchMessage);
    if (HasDoubleQuote(first))
        return Refuse(kPasswordQuoteMessage);
    return {{}, PasswordSwitch(first)};
}

PasswordVerdict CheckRestorePassword(const std::u16string& entry) {
    if (BadLength(entry))
        return Refuse(kRestorePasswordLengthMessage);
    if (HasDoubleQuote(entry))
        return Refuse(kPasswordQuoteMessage);
    return {{}, PasswordSwitch(entry)};
}

std::u16string PasswordSwitch(const std::u16string& password) {
    // The quotes keep blanks inside the value, and a quote in the password would end it early, so
    // callers check first.
    return u" -p\"" + password + u"\" ";
}

} // namespace operations

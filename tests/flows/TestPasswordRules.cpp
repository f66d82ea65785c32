/*
 * Puts tables of typed passwords through the backup and the restore check and compares both halves
 * of the verdict, the refusal text and the password to use. In these rows one half is filled and
 * the other empty: an accepted password comes back unaltered, a refused one does not come back at
 * all. Both checks accept 3 to 16 UTF-16 code units and refuse character 34; the backup check also
 * compares its two entries. A row's label becomes the name of its test, so labels must be unique
 * within a table and hold no blanks.
 */
#include "flows/PasswordRules.h"
#include "flows/Texts.h"

#include <gtest/gtest.h>

using namespace flows;
namespace texts = flows::texts;

namespace {

struct BackupCase {
    const char* label;
    std::u16string first;
    std::u16string second;
    std::u16string refusal; // empty: accepted
    std::u16string password;
};

class BackupPassword : public testing::TestWithParam<BackupCase> {};

// The password is compared as well as the refusal, so a check that refused an entry but still
// handed it on would fail here.
TEST_P(BackupPassword, Rules) {
    const BackupCase& c = GetParam();
    const PasswordVerdict verdict = CheckBackupPassword(c.first, c.second);
    EXPECT_EQ(verdict.refusal, c.refusal);
    EXPECT_EQ(verdict.password, c.password);
}

const std::u16string kLength = texts::kBackupPasswordLength;
const std::u16string kMatch = texts::kPasswordMismatch;
const std::u16string kQuote = texts::kPasswordQuote;

// Rows that break two rules fix the order of the checks. EmptyFirstOnly also differs from its
// second entry, yet is refused for its length, so length comes first; DifferAndQuote is refused as
// a mismatch, so the quote comes last. At the upper limit, eight characters of two units are 8 x 2
// = 16 and pass, while seventeen plain letters do not.
INSTANTIATE_TEST_SUITE_P(
    Cases, BackupPassword,
    testing::Values(
        BackupCase{"BothEmpty", u"", u"", kLength, u""},
        BackupCase{"EmptyFirstOnly", u"", u"abc", kLength, u""},
        BackupCase{"Two", u"ab", u"ab", kLength, u""},
        BackupCase{"Three", u"abc", u"abc", u"", u"abc"},
        BackupCase{"Sixteen", u"abcdefghijklmnop", u"abcdefghijklmnop", u"", u"abcdefghijklmnop"},
        BackupCase{"Seventeen", u"abcdefghijklmnopq", u"abcdefghijklmnopq", kLength, u""},
        BackupCase{"BlankInside", u"a b c", u"a b c", u"", u"a b c"},
        BackupCase{"CaseDiffers", u"Secret", u"secret", kMatch, u""},
        BackupCase{"SecondLonger", u"secret", u"secret1", kMatch, u""},
        BackupCase{"DifferAndQuote", u"se\"cret", u"secret", kMatch, u""},
        BackupCase{"TwoWithQuote", u"a\"", u"a\"", kLength, u""},
        BackupCase{"Quote", u"se\"cret", u"se\"cret", kQuote, u""},
        BackupCase{"OtherQuoteMarks", u"it's\u201Cok\u201D`", u"it's\u201Cok\u201D`", u"",
                   u"it's\u201Cok\u201D`"},
        // Outside the BMP a character counts as two code units.
        BackupCase{"OneAstralIsTwo", u"\U0001F511", u"\U0001F511", kLength, u""},
        BackupCase{"AstralMakesThree", u"a\U0001F511", u"a\U0001F511", u"", u"a\U0001F511"},
        BackupCase{"EightAstralAreSixteen",
                   u"\U0001F511\U0001F511\U0001F511\U0001F511\U0001F511\U0001F511\U0001F511"
                   u"\U0001F511",
                   u"\U0001F511\U0001F511\U0001F511\U0001F511\U0001F511\U0001F511\U0001F511"
                   u"\U0001F511",
                   u"",
                   u"\U0001F511\U0001F511\U0001F511\U0001F511\U0001F511\U0001F511\U0001F511"
                   u"\U0001F511"},
        BackupCase{"NonAscii", u"pässwörd", u"pässwörd", u"", u"pässwörd"}),
    [](const auto& info) { return std::string(info.param.label); });

// With a single entry there is no mismatch to expect.
struct RestoreCase {
    const char* label;
    std::u16string entry;
    std::u16string refusal;
    std::u16string password;
};

class RestorePassword : public testing::TestWithParam<RestoreCase> {};

TEST_P(RestorePassword, Rules) {
    const RestoreCase& c = GetParam();
    const PasswordVerdict verdict = CheckRestorePassword(c.entry);
    EXPECT_EQ(verdict.refusal, c.refusal);
    EXPECT_EQ(verdict.password, c.password);
}

// The Restore page has a length text of its own, while the quote refusal is the one from the
// backup table.
const std::u16string kEnter = texts::kRestorePasswordLength;

// TwoWithQuote breaks both rules and gets the length text, so here too the length is judged before
// the quote.
INSTANTIATE_TEST_SUITE_P(
    Cases, RestorePassword,
    testing::Values(RestoreCase{"Empty", u"", kEnter, u""}, RestoreCase{"Two", u"ab", kEnter, u""},
                    RestoreCase{"TwoWithQuote", u"a\"", kEnter, u""},
                    RestoreCase{"Three", u"abc", u"", u"abc"},
                    RestoreCase{"Sixteen", u"abcdefghijklmnop", u"", u"abcdefghijklmnop"},
                    RestoreCase{"Seventeen", u"abcdefghijklmnopq", kEnter, u""},
                    RestoreCase{"Quote", u"se\"cret", kQuote, u""},
                    RestoreCase{"SingleQuote", u"it's", u"", u"it's"},
                    RestoreCase{"OneAstralIsTwo", u"\U0001F511", kEnter, u""}),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace

// The backup's listing and the cause of a failed run, read from outputs that
// the real 7z gave (tests/data/archiver, made by capture.sh there), and the
// listing's launch against the real 7z itself.

#include "archiver/ArchiveListing.h"
#include "archiver/ArchiverCommand.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

#ifndef _WIN32
#include "RealArchiver.h"

#include <cstdlib>
#endif

namespace fs = std::filesystem;
using archiver::ArchiveEntry;
using archiver::FailureCause;

namespace {

// Reads in binary mode, so that line endings and odd bytes reach the parser as captured. A missing
// sample fails the test here, but the function still returns, with an empty string.
std::string Sample(const std::string& name) {
    std::ifstream in(fs::path(CORVANE_ARCHIVER_DATA_DIR) / (name + ".txt"), std::ios::binary);
    EXPECT_TRUE(in.is_open()) << name;
    return {std::istreambuf_iterator<char>(in), {}};
}

// Turns a cause into text, so that a failed comparison prints two readable names instead of two
// numbers. The switch has no default, which lets the compiler warn when an enumerator is added
// without a name.
const char* CauseName(FailureCause cause) {
    switch (cause) {
    case FailureCause::Unknown:
        return "Unknown";
    case FailureCause::WrongPassword:
        return "WrongPassword";
    case FailureCause::PasswordNeeded:
        return "PasswordNeeded";
    case FailureCause::NotABackup:
        return "NotABackup";
    case FailureCause::Damaged:
        return "Damaged";
    case FailureCause::UnsafeLink:
        return "UnsafeLink";
    case FailureCause::FileTooLarge:
        return "FileTooLarge";
    case FailureCause::NoSpace:
        return "NoSpace";
    case FailureCause::NoPermission:
        return "NoPermission";
    }
    return "?";
}

// The profile that capture.sh archives, as any successful listing gives it.
const std::vector<ArchiveEntry> kProfileEntries = {
    {u"abc.default", true, false, 0},
    {u"abc.default/lock", false, true, 15},
    {u"abc.default/prefs.js", false, false, 19},
    {u"profiles.ini", false, false, 10},
};

// Compares order as well as content. The size check comes first because the loop indexes both
// vectors; its ASSERT leaves this helper alone, so the calling test goes on after a failure.
void ExpectEntries(const std::vector<ArchiveEntry>& actual,
                   const std::vector<ArchiveEntry>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actual[i].path, expected[i].path);
        EXPECT_EQ(actual[i].folder, expected[i].folder);
        EXPECT_EQ(actual[i].symlink, expected[i].symlink);
        EXPECT_EQ(actual[i].size, expected[i].size);
    }
}

// Pairs each captured output with the exit code of its run, as CauseOf takes both. Unknown stands
// for two things in the table: a run that succeeded, and a failure such as list-missing that fits
// none of the named causes.
TEST(ArchiveListing, EveryCapturedRunHasItsCause) {
    const struct {
        const char* sample;
        int exitCode;
        FailureCause cause;
    } cases[] = {
        {"list-plain", 0, FailureCause::Unknown},
        {"list-content-encrypted", 0, FailureCause::Unknown},
        {"list-header-encrypted", 0, FailureCause::Unknown},
        {"list-header-encrypted-no-password", 255, FailureCause::PasswordNeeded},
        {"list-header-encrypted-wrong-password", 2, FailureCause::WrongPassword},
        {"list-zip", 2, FailureCause::NotABackup},
        {"list-tar", 2, FailureCause::NotABackup},
        {"list-program", 2, FailureCause::NotABackup},
        {"list-truncated", 2, FailureCause::Damaged},
        {"list-missing", 2, FailureCause::Unknown},
        {"list-unreadable", 2, FailureCause::NoPermission},
        {"extract-content-encrypted-no-password", 255, FailureCause::PasswordNeeded},
        {"extract-content-encrypted-wrong-password", 2, FailureCause::WrongPassword},
        {"extract-header-encrypted-wrong-password", 2, FailureCause::WrongPassword},
        {"extract-crc", 2, FailureCause::Damaged},
        {"extract-data-error", 2, FailureCause::Damaged},
        {"extract-climbing-link", 2, FailureCause::UnsafeLink},
        {"extract-no-space", 2, FailureCause::NoSpace},
        {"extract-no-permission", 2, FailureCause::NoPermission},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sample);
        const std::string output = Sample(c.sample);
        EXPECT_STREQ(CauseName(archiver::CauseOf(c.exitCode, output)), CauseName(c.cause));
        // Only a run that succeeded gives a listing.
        EXPECT_EQ(archiver::ParseListing(c.exitCode, output).has_value(), c.exitCode == 0);
    }
}

// The same profile archived in three ways has to give the same entries; the encrypted flag is what
// differs. It is set when the contents alone are encrypted, not just when the header is.
TEST(ArchiveListing, ReadsEntriesSizesAndEncryption) {
    const struct {
        const char* sample;
        bool encrypted;
    } cases[] = {
        {"list-plain", false},
        {"list-content-encrypted", true},
        {"list-header-encrypted", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sample);
        const auto listing = archiver::ParseListing(0, Sample(c.sample));
        // Stops the test before the dereference below when the sample gives no listing.
        ASSERT_TRUE(listing);
        ExpectEntries(listing->entries, kProfileEntries);
        // The sum of the entry sizes: 0 for the folder, then 15 + 19 + 10 = 44.
        EXPECT_EQ(listing->unpackedSize, 44u);
        EXPECT_EQ(listing->encrypted, c.encrypted);
    }
}

TEST(ArchiveListing, ReadsWindowsAttributesAndRefusesTwoArchives) {
    // 7-Zip for Windows: attribute letters without a Unix mode, `\` separators.
    const std::string windows =
        "----------\r\nPath = a.default\r\nSize = 0\r\nAttributes = D\r\n\r\n"
        "Path = a.default\\x.js\r\nSize = 5\r\nAttributes = A\r\n\r\n";
    // The folder comes from the letter D, the line ends are CR LF, and the backslash in the second
    // path is kept, not turned into a slash.
    const auto listing = archiver::ParseListing(0, windows);
    ASSERT_TRUE(listing);
    ExpectEntries(listing->entries,
                  {{u"a.default", true, false, 0}, {u"a.default\\x.js", false, false, 5}});

    // Two complete listings in a row stand for output about two archives. The parser has to give
    // nothing, not a merged listing with each entry twice.
    const std::string twoArchives = Sample("list-plain") + Sample("list-plain");
    EXPECT_FALSE(archiver::ParseListing(0, twoArchives));
    // A name that is not UTF-8 still gives its entry.
    const auto broken = archiver::ParseListing(0, "----------\nPath = a\xff\nSize = 1\n");
    ASSERT_TRUE(broken);
    // The byte FF becomes U+FFFD. This entry also has no Attributes line and no blank line after
    // it, and still counts as a plain file of 1 byte.
    ExpectEntries(broken->entries, {{u"a\uFFFD", false, false, 1}});
}

// A path is unsafe when it is empty, starts at a root or a drive, or has `..` as a whole
// component, with either slash as separator. So `..foo/bar..` passes, while `abc.default/..` is
// refused although it would end at the target folder itself. `c:x` is refused too: a drive letter
// needs no slash after it.
TEST(ArchiveListing, UnsafeEntryPaths) {
    const struct {
        std::u16string path;
        bool unsafe;
    } cases[] = {
        {u"profiles.ini", false},
        {u"abc.default/places.sqlite", false},
        {u"abc.default\\prefs.js", false},
        {u"..foo/bar..", false},
        {u"a/./b", false},
        {u"", true},
        {u"..", true},
        {u"../../x", true},
        {u"abc.default/../../x", true},
        {u"abc.default/..", true},
        {u"abc.default\\..\\..\\x", true},
        {u"/tmp/x", true},
        {u"\\Windows\\x", true},
        {u"\\\\server\\share\\x", true},
        {u"C:\\x", true},
        {u"c:x", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fs::path(c.path).string());
        EXPECT_EQ(archiver::IsUnsafeEntryPath(c.path), c.unsafe);
    }
}

#ifndef _WIN32
// Gives each test a temporary folder with a small profile in it, so that archives can be made by
// the real 7z and listed with the command under test.
class RealListing : public testing::Test {
protected:
    void SetUp() override {
        std::string name = (fs::temp_directory_path() / "corvane-listing-XXXXXX").string();
        // mkdtemp writes the final name over the X characters in place, which is why it gets the
        // string's own buffer and why folder_ is set afterwards.
        ASSERT_TRUE(::mkdtemp(name.data()));
        folder_ = name;
        fs::create_directories(folder_ / "profile" / "abc.default");
        // The stream is a temporary: it closes at the end of the statement, so the 13 bytes are in
        // the file before 7z reads it.
        std::ofstream(folder_ / "profile" / "abc.default" / "prefs.js") << "user_pref(1);";
        std::ofstream(folder_ / "profile" / "profiles.ini") << "[General]";
    }
    void TearDown() override { fs::remove_all(folder_); }

    // An empty password here means no password at all: the command then carries nullopt and
    // nothing is written to standard input.
    testing_archiver::ArchiverResult List(const fs::path& archive, const std::u16string& password) {
        return testing_archiver::RunArchiver(archiver::ArchiverCommand::List(
            archive.u16string(),
            password.empty() ? std::nullopt : std::optional<std::u16string>(password)));
    }

    fs::path folder_;
};

TEST_F(RealListing, HeaderEncryptedArchiveIsListedWithThePasswordOnStandardInput) {
    const fs::path archive = folder_ / "backup.cvn";
    // The bare -p makes 7z take the password from standard input, and -mhe=on encrypts the names
    // too, so that even listing needs it. Running inside the profile folder keeps the entry paths
    // relative to it.
    ASSERT_EQ(testing_archiver::RunArchiver({"a", "-t7z", "-p", "-mhe=on", "-sccUTF-8", "--",
                                             archive.string(), "abc.default", "profiles.ini"},
                                            "secret", folder_ / "profile")
                  .exitCode,
              0);

    const auto right = List(archive, u"secret");
    const auto listing = archiver::ParseListing(right.exitCode, right.output);
    ASSERT_TRUE(listing) << right.output;
    // 13 and 9 are the lengths of the two texts that SetUp writes.
    ExpectEntries(listing->entries, {{u"abc.default", true, false, 0},
                                     {u"abc.default/prefs.js", false, false, 13},
                                     {u"profiles.ini", false, false, 9}});
    EXPECT_TRUE(listing->encrypted);

    const auto wrong = List(archive, u"wrong");
    EXPECT_EQ(archiver::CauseOf(wrong.exitCode, wrong.output), FailureCause::WrongPassword);
    // With standard input closed and empty, 7z cannot get a password, which has to be told apart
    // from a wrong one.
    const auto none = List(archive, u"");
    EXPECT_EQ(archiver::CauseOf(none.exitCode, none.output), FailureCause::PasswordNeeded);
}

TEST_F(RealListing, WildcardsInTheNameAreTakenLiterally) {
    // Only wildEVIL.cvn exists: the name wild*.cvn must not reach it.
    ASSERT_EQ(testing_archiver::RunArchiver(
                  {"a", "-t7z", "--", (folder_ / "wildEVIL.cvn").string(), "profiles.ini"},
                  std::nullopt, folder_ / "profile")
                  .exitCode,
              0);
    const auto result = List(folder_ / "wild*.cvn", u"");
    EXPECT_NE(result.exitCode, 0);
    EXPECT_FALSE(archiver::ParseListing(result.exitCode, result.output));
    // A failed exit code alone would not show that the pattern was left unexpanded; the other
    // archive's name in the output would give a match away.
    EXPECT_EQ(result.output.find("wildEVIL"), std::string::npos) << result.output;
}
#endif

} // namespace

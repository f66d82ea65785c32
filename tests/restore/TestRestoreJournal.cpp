// The swap's journal as a crash or a damaged disk may leave it, and what its
// reader makes of each: the plan and its last mark only where every line is
// whole and its checksum matches; a journal cut short, torn or altered is
// none. The journal that this version writes must stay readable as it is.

#include "platform/FileOps.h"
#include "restore/RestoreJournal.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <initializer_list>
#include <optional>
#include <random>
#include <string>

namespace fs = std::filesystem;
using namespace restore;

namespace {

// CRC-32 as zip computes it, written as the journal leads each line with it.
std::string Line(const std::string& words) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : words) {
        // The cast matters where char is signed: a byte such as 0xe9 would otherwise widen to a
        // negative number and flip the upper 24 bits of the sum as well.
        crc ^= static_cast<unsigned char>(byte);
        // One byte is worked off lowest bit first; the constant is mixed in only when the bit
        // shifted out was 1.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    // Eight hex digits and the terminating null.
    char sum[9];
    // The sum is inverted at the end, and zero-padded so that the words begin at the tenth
    // character in each line. Line("root 0") gives "6faade22 root 0" and a line break.
    std::snprintf(sum, sizeof sum, "%08x", static_cast<unsigned>(~crc));
    return std::string(sum) + ' ' + words + '\n';
}

// Each line gets a matching checksum, so a case below that is built with this and still expected
// to be refused is not refused for its sum.
std::string Lines(std::initializer_list<std::string> lines) {
    std::string text;
    for (const std::string& words : lines)
        text += Line(words);
    return text;
}

// Has to stay above kJournal, which is built from it: both are set at run time, in the order they
// are defined.
const std::string kHeader = Line("corvane restore journal 2");

// A plan of every kind of step, and its journal exactly as written.
Plan EveryKindOfStep() {
    // The steps stand in the same order as the lines of kJournal below, so a change to one needs
    // the same change in the other. The leading false is written there as "root 0".
    return {false,
            {{StepKind::Folder, "new.default"},
             {StepKind::Aside, fs::path("a.default") / "prefs.js"},
             {StepKind::Place, fs::path("a.default") / "prefs.js"},
             {StepKind::Place, fs::path("new.default") / "times.json"},
             {StepKind::Mode, "new.default", std::nullopt, fs::perms(0750)},
             {StepKind::Mode, "a.default", fs::perms(0700), fs::perms(0750)}},
            {}};
}
// Names are written with the system's own separator.
std::string Native(std::string name) {
#ifdef _WIN32
    std::replace(name.begin(), name.end(), '/', '\\');
#endif
    return name;
}
// A mode line gives the old mode, then the new one, both in octal. A folder that had no old mode
// gets a dash, so nullopt and 0750 become "- 750".
const std::string kJournal =
    kHeader + Lines({"root 0", "folder new.default", Native("aside a.default/prefs.js"),
                     Native("place a.default/prefs.js"), Native("place new.default/times.json"),
                     "mode new.default - 750", "mode a.default 700 750", "end"});

TEST(RestoreJournal, IsWrittenInTodaysFormat) {
    // Compared with fixed text and not by reading it back: a change made to writer and reader
    // alike would pass a round trip, yet leave journals already on disk unreadable.
    EXPECT_EQ(JournalText(EveryKindOfStep()), kJournal);
    // The checksum is the common CRC-32 of the line's words.
    EXPECT_EQ(kHeader, "4509230f corvane restore journal 2\n");
    // This literal and the one above check Line itself, since the expected journal is built with
    // it.
    EXPECT_NE(kJournal.find("\n6faade22 root 0\n"), std::string::npos);
}

TEST(RestoreJournal, TextLeftByACrashIsReadForWhatItIs) {
    // The cases draw the line between two kinds of bad text. Text that merely stops early, in
    // mid-line or before its end line, is Incomplete; a whole line that is wrong makes it Broken.
    // After the end line a bad last line is passed over and the mark before it counts, but a bad
    // line with a whole mark after it is Broken again. "done" cut to 11 characters keeps the sum,
    // the space and "do", and so marks nothing.
    const struct {
        const char* name;
        std::string text;
        JournalState state;
        // Left out where no mark is expected, and also where the state is not Complete, as the
        // mark is then not compared.
        Marker marker = Marker::None;
    } cases[] = {
        {"complete", kJournal, JournalState::Complete},
        {"empty", "", JournalState::Incomplete},
        {"header cut short", kHeader.substr(0, 10), JournalState::Incomplete},
        {"cut short in a step", kHeader + Line("root 0") + "12345678 folder new.def",
         JournalState::Incomplete},
        {"cut short in the end line", kJournal.substr(0, kJournal.size() - 2),
         JournalState::Incomplete},
        {"end line without its line break", kJournal.substr(0, kJournal.size() - 1),
         JournalState::Incomplete},
        {"no end", kHeader + Lines({"root 0", "place x"}), JournalState::Incomplete},
        {"done", kJournal + Line("done"), JournalState::Complete, Marker::Done},
        {"rollback", kJournal + Line("rollback"), JournalState::Complete, Marker::TakeBack},
        {"done cut short", kJournal + Line("done").substr(0, 11), JournalState::Complete},
        {"a mark torn as it was appended", kJournal + "102de0ab dome\n", JournalState::Complete},
        {"a mark cut short after a whole one", kJournal + Line("rollback") + "102de0ab do",
         JournalState::Complete, Marker::TakeBack},
        {"an unknown line after the end", kJournal + Line("later"), JournalState::Complete},
        {"a torn mark before a whole one", kJournal + "102de0ab dome\n" + Line("done"),
         JournalState::Broken},
        {"zero-filled", std::string(kJournal.size(), '\0'), JournalState::Incomplete},
        {"zero-filled lines", std::string(40, '\0') + "\n" + kJournal, JournalState::Broken},
        {"half, zero-filled after",
         kJournal.substr(0, kJournal.size() / 2) + std::string(kJournal.size() / 2, '\0') + "\n",
         JournalState::Broken},
        {"a step altered", kHeader + Line("root 0") + "946d212c folder new.defaulu\n" + Line("end"),
         JournalState::Broken},
        {"a checksum altered",
         kHeader + Line("root 0") + "946d212d folder new.default\n" + Line("end"),
         JournalState::Broken},
        {"lines without checksums", "corvane restore journal 2\nroot 0\nend\n",
         JournalState::Broken},
        {"another header", Lines({"corvane restore journal 1", "root 0", "end"}),
         JournalState::Broken},
        {"no header", Lines({"root 0", "place x", "end"}), JournalState::Broken},
        {"a bad line", kHeader + Lines({"root 0", "place", "end"}), JournalState::Broken},
        {"a blank line", kHeader + Lines({"root 0", "", "end"}), JournalState::Broken},
        {"an unknown step kind", kHeader + Lines({"root 0", "move x y", "end"}),
         JournalState::Broken},
        {"a step with a word too many", kHeader + Lines({"place x y", "end"}),
         JournalState::Broken},
        {"a name climbing out", kHeader + Lines({"place a/../../x", "end"}), JournalState::Broken},
        {"a rooted name", kHeader + Lines({"place /etc/x", "end"}), JournalState::Broken},
        {"a bad escape", kHeader + Lines({"place a%zz", "end"}), JournalState::Broken},
        {"an escape cut short", kHeader + Lines({"place a%4", "end"}), JournalState::Broken},
        {"a mode that is not octal", kHeader + Lines({"mode a 700 7a5", "end"}),
         JournalState::Broken},
        {"no old mode nor a dash", kHeader + Lines({"mode a  755", "end"}), JournalState::Broken},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedJournal parsed = ParseJournal(c.text);
        EXPECT_EQ(parsed.state, c.state);
        // Only a complete journal has a plan and a mark to compare.
        if (parsed.state != JournalState::Complete)
            continue;
        EXPECT_EQ(parsed.journal.marker, c.marker);
        // Whatever follows the end line, whole, torn or unknown, must leave the plan before it
        // unchanged.
        if (c.text.starts_with(kJournal)) {
            EXPECT_EQ(parsed.journal.plan, EveryKindOfStep());
        }
    }
}

TEST(RestoreJournal, AnyNameAndModeComeBackAsWritten) {
    // Characters that the format uses itself: a space parts words, a line break ends a line and a
    // percent sign starts an escape. The casts are needed because braces refuse to narrow a value
    // such as 0xe9 to a signed char.
    const fs::path::string_type odd = {
        static_cast<fs::path::value_type>('%'),    static_cast<fs::path::value_type>(' '),
        static_cast<fs::path::value_type>('\n'),   static_cast<fs::path::value_type>(0x7f),
        static_cast<fs::path::value_type>(0xe9),
#ifdef _WIN32
        static_cast<fs::path::value_type>(0xd800), // a lone surrogate
#else
        static_cast<fs::path::value_type>(0xff), // not UTF-8
#endif
    };
    // Names that look like the journal's own words, "end" and "done", must stay names, and one
    // with line breaks must not split its line. An old mode of none is a known mode of 0 and has
    // to come back as that, not as the nullopt of the step before it. The leading true covers the
    // other value of the root line.
    const Plan plan{true,
                    {{StepKind::Folder, fs::path(odd)},
                     {StepKind::Place, fs::path(odd) / "end"},
                     {StepKind::Aside, fs::path("x\nend\ndone")},
                     {StepKind::Place, "done"},
                     {StepKind::Mode, fs::path(odd), std::nullopt, fs::perms(07777)},
                     {StepKind::Mode, "a", fs::perms::none, fs::perms(01700)}},
                    {{fs::path(odd), fs::current_path() / "other disk" / odd}}};
    const ParsedJournal parsed = ParseJournal(JournalText(plan));
    ASSERT_EQ(parsed.state, JournalState::Complete);
    EXPECT_EQ(parsed.journal.plan, plan);
    // The last step but two is named "done", which must not be taken for the mark.
    EXPECT_EQ(parsed.journal.marker, Marker::None);

    // Cut anywhere before its last line break, it is no journal yet.
    const std::string text = JournalText(plan);
    // The longest cut lacks only the final line break. Each must be Incomplete and not Broken,
    // also where the cut falls inside an escape or a checksum.
    for (std::size_t size = 0; size < text.size(); ++size)
        EXPECT_EQ(ParseJournal(text.substr(0, size)).state, JournalState::Incomplete) << size;
}

TEST(RestoreJournal, FileIsReadWithItsMarksOrRefused) {
    // A random number and the clock's ticks keep test runs at the same time out of each other's
    // folder.
    const fs::path folder =
        fs::temp_directory_path() /
        ("corvane-journal-" + std::to_string(std::random_device{}()) + "-" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(folder);
    const fs::path file = folder / "journal";

    EXPECT_EQ(ReadJournal(file), std::nullopt) << "missing";
    // An empty text, one cut short and one with an unknown step: ParseJournal tells Incomplete
    // from Broken, but ReadJournal gives nullopt for both.
    for (const std::string& text : {std::string(), kHeader + Line("root 0") + "6faade22 pl",
                                    kHeader + Lines({"root 0", "move x y", "end"})}) {
        // The unnamed stream is closed at the end of this statement, so the text is on file before
        // it is read. Binary keeps Windows from turning each line break into two characters.
        std::ofstream(file, std::ios::binary) << text;
        EXPECT_EQ(ReadJournal(file), std::nullopt) << text;
    }

    // The file still holds the last refused text, so this also shows that writing replaces what
    // was there.
    WriteJournal(file, EveryKindOfStep());
    EXPECT_EQ(ReadJournal(file), (Journal{EveryKindOfStep(), Marker::None}));
    MarkJournal(file, Marker::TakeBack);
    EXPECT_EQ(ReadJournal(file), (Journal{EveryKindOfStep(), Marker::TakeBack}));
    // Marked a second time without being written anew: the later mark is the one that counts, and
    // the plan stays readable.
    MarkJournal(file, Marker::Done);
    EXPECT_EQ(ReadJournal(file), (Journal{EveryKindOfStep(), Marker::Done}));

    // With an error code to fill, a folder that cannot be removed does not throw and fail the
    // test.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

} // namespace

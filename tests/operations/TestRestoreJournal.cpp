// The swap's journal as a crash may leave it, and what its reader makes of
// each: nothing where the swap never began, the plan and its last mark where
// it did, a refusal where the text is not this program's. The journal that
// this version writes must stay readable as it is.

#include "operations/RestoreJournal.h"
#include "platform/FileOps.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>

namespace fs = std::filesystem;
using namespace operations::restore;

namespace {

// The number belongs to the format: a complete first line with another number makes the journal
// Broken, as a case below shows.
const std::string kHeader = "corvane restore journal 1\n";

// A plan of every kind of step, and its journal exactly as written.
Plan EveryKindOfStep() {
    // The leading false is written as "root 0". A Mode step holds the old mode and then the new
    // one; the new folder has no old mode, which is written as a dash, so its line reads "mode
    // new.default - 750".
    return {false,
            {{StepKind::Folder, "new.default"},
             {StepKind::Aside, fs::path("a.default") / "prefs.js"},
             {StepKind::Place, fs::path("a.default") / "prefs.js"},
             {StepKind::Place, fs::path("new.default") / "times.json"},
             {StepKind::Mode, "new.default", std::nullopt, fs::perms(0750)},
             {StepKind::Mode, "a.default", fs::perms(0700), fs::perms(0750)}}};
}
// Spelled out in full, so that a change to the writer cannot pass by changing both sides. The
// cases below cut it short or append to it.
const std::string kJournal = kHeader + "root 0\n"
                                       "folder new.default\n"
                                       "aside a.default/prefs.js\n"
                                       "place a.default/prefs.js\n"
                                       "place new.default/times.json\n"
                                       "mode new.default - 750\n"
                                       "mode a.default 700 750\n"
                                       "end\n";

TEST(RestoreJournal, IsWrittenInTodaysFormat) {
    std::string expected = kJournal;
#ifdef _WIN32
    // Names are written with the system's own separator.
    std::replace(expected.begin(), expected.end(), '/', '\\');
#endif
    // Compares the text directly and not through ParseJournal, since a writer and a reader changed
    // together would still agree with each other.
    EXPECT_EQ(JournalText(EveryKindOfStep()), expected);
}

// The line break after "end" is what makes a plan count. Before it a cut text is Incomplete, while
// a finished line that makes no sense is Broken. After it the plan stands, and a mark counts once
// its own line break is there: "rollback\ndo" still means RollBack, and "don" means no mark.
TEST(RestoreJournal, TextLeftByACrashIsReadForWhatItIs) {
    const struct {
        const char* name;
        std::string text;
        JournalState state;
        Marker marker = Marker::None;
    } cases[] = {
        {"complete", kJournal, JournalState::Complete},
        {"empty", "", JournalState::Incomplete},
        {"header cut short", kHeader.substr(0, 10), JournalState::Incomplete},
        {"cut short in a step", kHeader + "root 0\nfolder new.def", JournalState::Incomplete},
        {"cut short in the end line", kJournal.substr(0, kJournal.size() - 2),
         JournalState::Incomplete},
        {"end line without its line break", kJournal.substr(0, kJournal.size() - 1),
         JournalState::Incomplete},
        {"no end", kHeader + "root 0\nplace x\n", JournalState::Incomplete},
        {"done", kJournal + "done\n", JournalState::Complete, Marker::Done},
        {"rollback", kJournal + "rollback\n", JournalState::Complete, Marker::RollBack},
        {"done cut short", kJournal + "don", JournalState::Complete},
        {"rollback cut short", kJournal + "rollb", JournalState::Complete},
        {"a mark cut short after a whole one", kJournal + "rollback\ndo", JournalState::Complete,
         Marker::RollBack},
        {"an unknown line after the end", kJournal + "later\n", JournalState::Complete},
        {"another header", "corvane restore journal 2\nroot 0\nend\n", JournalState::Broken},
        {"no header", "root 0\nplace x\nend\n", JournalState::Broken},
        {"a bad line", kHeader + "root 0\nplace\nend\n", JournalState::Broken},
        {"a blank line", kHeader + "root 0\n\nend\n", JournalState::Broken},
        {"an unknown step kind", kHeader + "root 0\nmove x y\nend\n", JournalState::Broken},
        {"a step with a word too many", kHeader + "place x y\nend\n", JournalState::Broken},
        {"a name climbing out", kHeader + "place a/../../x\nend\n", JournalState::Broken},
        {"a rooted name", kHeader + "place /etc/x\nend\n", JournalState::Broken},
        {"a bad escape", kHeader + "place a%zz\nend\n", JournalState::Broken},
        {"an escape cut short", kHeader + "place a%4\nend\n", JournalState::Broken},
        {"a mode that is not octal", kHeader + "mode a 700 7a5\nend\n", JournalState::Broken},
        {"no old mode nor a dash", kHeader + "mode a  755\nend\n", JournalState::Broken},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedJournal parsed = ParseJournal(c.text);
        EXPECT_EQ(parsed.state, c.state);
        // A journal that is not complete has no plan or mark worth comparing.
        if (parsed.state != JournalState::Complete)
            continue;
        EXPECT_EQ(parsed.journal.marker, c.marker);
        if (c.text.starts_with(kJournal)) {
            EXPECT_EQ(parsed.journal.plan, EveryKindOfStep());
        }
    }
}

// Names may hold the very characters that the format uses to separate words and lines. Written
// raw, "x\nend\ndone" would end the plan early and add a mark, so such names have to be escaped on
// the way out and restored on the way in.
TEST(RestoreJournal, AnyNameAndModeComeBackAsWritten) {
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
    // Two names spell out words of the format, "end" and "done", and must still be read as names.
    // The last step's old mode is perms::none, which must come back as a mode of zero and not as
    // the missing mode of the step before it.
    const Plan plan{true,
                    {{StepKind::Folder, fs::path(odd)},
                     {StepKind::Place, fs::path(odd) / "end"},
                     {StepKind::Aside, fs::path("x\nend\ndone")},
                     {StepKind::Place, "done"},
                     {StepKind::Mode, fs::path(odd), std::nullopt, fs::perms(07777)},
                     {StepKind::Mode, "a", fs::perms::none, fs::perms(01700)}}};
    const ParsedJournal parsed = ParseJournal(JournalText(plan));
    ASSERT_EQ(parsed.state, JournalState::Complete);
    EXPECT_EQ(parsed.journal.plan, plan);
    EXPECT_EQ(parsed.journal.marker, Marker::None);

    // Cut anywhere before its last line break, it is no journal yet.
    const std::string text = JournalText(plan);
    // Starts with the empty text and stops one byte short of the whole, so the last cut loses
    // nothing but the final line break. None of the cuts may be called Broken, or a crash while
    // writing would turn into an error.
    for (std::size_t size = 0; size < text.size(); ++size)
        EXPECT_EQ(ParseJournal(text.substr(0, size)).state, JournalState::Incomplete) << size;
}

// ReadJournal gives three answers: nothing for a missing or unfinished file, an exception for a
// finished text it cannot understand, and otherwise the plan with its mark.
TEST(RestoreJournal, FileIsReadWithItsMarksOrRefused) {
    const fs::path folder =
        fs::temp_directory_path() /
        ("corvane-journal-" + std::to_string(std::random_device{}()) + "-" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(folder);
    const fs::path file = folder / "journal";

    EXPECT_EQ(ReadJournal(file), std::nullopt) << "missing";
    for (const std::string& text : {std::string(), kHeader + "root 0\nplace x"}) {
        std::ofstream(file, std::ios::binary) << text;
        EXPECT_EQ(ReadJournal(file), std::nullopt) << text;
    }
    // Every line here is whole, so a crash while writing does not explain the text. Nothing is
    // returned only where no swap can have begun, so this must be an error.
    std::ofstream(file, std::ios::binary) << kHeader + "root 0\nmove x y\nend\n";
    EXPECT_THROW(ReadJournal(file), platform::FileOpError);

    WriteJournal(file, EveryKindOfStep());
    // The outer parentheses keep the macro from taking the comma inside the braces for one between
    // its arguments.
    EXPECT_EQ(ReadJournal(file), (Journal{EveryKindOfStep(), Marker::None}));
    MarkJournal(file, Marker::RollBack);
    EXPECT_EQ(ReadJournal(file), (Journal{EveryKindOfStep(), Marker::RollBack}));
    // With both marks set the later one counts, and the plan reads back unchanged.
    MarkJournal(file, Marker::Done);
    EXPECT_EQ(ReadJournal(file), (Journal{EveryKindOfStep(), Marker::Done}));

    // The overload with an error code does not throw, so a failed cleanup cannot fail the test.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

} // namespace

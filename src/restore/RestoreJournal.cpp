/*
 * Turns a restore plan into checksummed lines of text and back, and keeps that text in a file to
 * which a mark can be added later. Writing goes from StepLine and EncodeName through AppendLine;
 * reading goes back through CheckedLine, Words and ParseStep. ParseJournal hands out a plan only
 * when each line up to the end line is good, so a caller never sees half of one. WriteJournal has
 * to come before MarkJournal, because a mark is understood only after the end line.
 */
#include "restore/RestoreJournal.h"

#include "platform/FileOps.h"
#include "restore/RestoreFiles.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <type_traits>
#include <vector>

namespace restore {

namespace {

namespace fs = std::filesystem;
using platform::FileOpError;

constexpr std::string_view kHeader = "corvane restore journal 2";
constexpr std::string_view kEnd = "end";

// CRC-32 (the one of zip and PNG): enough to tell a torn or altered line,
// which is all that is asked of it.
std::uint32_t Crc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        // A plain char may be signed; without the cast a byte such as 0xE9 would be sign-extended
        // and disturb the upper 24 bits.
        crc ^= static_cast<unsigned char>(byte);
        // Subtracting the low bit from 0 gives a mask: all ones when the bit is 1, so the
        // polynomial is mixed in, and 0 when it is 0, so only the shift happens.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

constexpr std::size_t kSumDigits = 8;

// Padded with zeros to a fixed width, since CheckedLine expects the space at index 8 whatever the
// sum is.
std::string SumText(std::string_view line) {
    char text[kSumDigits + 1];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(Crc32(line)));
    return text;
}

// Every line is written here and split off here: its checksum, a space and
// its words, so that a line a crash tore or a disk altered reads as torn.
void AppendLine(std::string& text, std::string_view line) {
    // The sum covers the words only, not the space or the line break, and CheckedLine must compute
    // it over the same part.
    text += SumText(line);
    text += ' ';
    text += line;
    text += '\n';
}

// The words of a whole line, nothing when its checksum does not match.
std::optional<std::string_view> CheckedLine(std::string_view line) {
    // The length is tested first so that index 8 exists. The shortest line to pass has 9
    // characters: a sum and a space.
    if (line.size() <= kSumDigits || line[kSumDigits] != ' ')
        return std::nullopt;
    const std::string_view words = line.substr(kSumDigits + 1);
    if (line.substr(0, kSumDigits) != SumText(words))
        return std::nullopt;
    return words;
}

// Names are written unit by unit of the system's own form (bytes on Linux,
// UTF-16 on Windows), so that any name survives; what is not plain printable
// ASCII becomes %XX (%XXXX on Windows).
using Unit = fs::path::value_type;
using UnsignedUnit = std::make_unsigned_t<Unit>;
// Two digits for each byte of a unit: 2 on Linux, 4 on Windows. EncodeName and DecodeName must
// agree on it.
constexpr int kHexDigits = static_cast<int>(sizeof(Unit) * 2);

std::string EncodeName(const fs::path& rel) {
    std::string text;
    for (const Unit unit : rel.native()) {
        const auto code = static_cast<UnsignedUnit>(unit);
        // The space is escaped because it separates words, and the percent sign because it starts
        // an escape. "My File" becomes "My%20File" on Linux and "My%0020File" on Windows.
        if (code > 0x20 && code < 0x7F && code != '%') {
            text += static_cast<char>(code);
            continue;
        }
        text += '%';
        for (int digit = kHexDigits - 1; digit >= 0; --digit)
            text += "0123456789abcdef"[(code >> (4 * digit)) & 0xF];
    }
    return text;
}

std::optional<fs::path> DecodeName(std::string_view text) {
    fs::path::string_type name;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            name += static_cast<Unit>(text[i]);
            continue;
        }
        // The last digit sits at i + kHexDigits and must lie inside the text. With two digits,
        // "a%20" has i = 1 and 3 < 4, so it passes; "a%2" has 3 >= 3 and is refused.
        if (i + kHexDigits >= text.size())
            return std::nullopt;
        UnsignedUnit code = 0;
        for (int digit = 0; digit < kHexDigits; ++digit) {
            const char c = text[++i];
            // Only lower-case digits are accepted, as EncodeName writes no others.
            const int value = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                     : -1;
            if (value < 0)
                return std::nullopt;
            code = static_cast<UnsignedUnit>((code << 4) | value);
        }
        name += static_cast<Unit>(code);
    }
    if (name.empty())
        return std::nullopt;
    return fs::path(name);
}

std::string ModeText(fs::perms mode) {
    char text[16];
    std::snprintf(text, sizeof text, "%o", static_cast<unsigned>(mode));
    return text;
}

std::optional<fs::perms> ParseMode(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    unsigned value = 0;
    for (const char c : text) {
        // The limit is tested before each digit is added, so the value stays at or below 4095 * 8
        // + 7 = 32767 and cannot overflow.
        if (c < '0' || c > '7' || value > 07777)
            return std::nullopt;
        value = value * 8 + static_cast<unsigned>(c - '0');
    }
    return static_cast<fs::perms>(value) & fs::perms::mask;
}

std::string StepLine(const Step& step) {
    switch (step.kind) {
    case StepKind::Folder:
        return "folder " + EncodeName(step.rel);
    case StepKind::Aside:
        return "aside " + EncodeName(step.rel);
    case StepKind::Place:
        return "place " + EncodeName(step.rel);
    case StepKind::Mode:
        // A dash stands for an old mode that is not known, so the line has four words either way,
        // which ParseStep counts on.
        return "mode " + EncodeName(step.rel) + ' ' +
               (step.oldMode ? ModeText(*step.oldMode) : std::string("-")) + ' ' +
               ModeText(step.newMode);
    case StepKind::ParentAside:
        return "beside-aside " + EncodeName(step.rel);
    case StepKind::ParentPlace:
        return "beside-place " + EncodeName(step.rel);
    }
    return {};
}

// Splits at single spaces into views of the line, so the text must outlive the result. Two spaces
// in a row give an empty word, which the name and mode parsers refuse; a space at the end adds
// none.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    while (!line.empty()) {
        const std::size_t end = std::min(line.find(' '), line.size());
        words.push_back(line.substr(0, end));
        // The limit matters for the last word, where no space follows and end + 1 would pass the
        // end of the view.
        line.remove_prefix(std::min(end + 1, line.size()));
    }
    return words;
}

// A step's line, nothing when it is not one this program writes.
std::optional<Step> ParseStep(const std::vector<std::string_view>& words) {
    const std::optional<fs::path> rel =
        words.size() >= 2 ? DecodeName(words[1]) : std::optional<fs::path>();
    // A step's name must be relative and free of "..", so that a damaged journal cannot lead a
    // step out of its folder. On Windows has_root_path also catches a drive without a slash, such
    // as "C:a".
    if (!rel || rel->has_root_path() ||
        std::find(rel->begin(), rel->end(), fs::path("..")) != rel->end())
        return std::nullopt;
    const std::string_view kind = words[0];
    if (kind == "folder" && words.size() == 2)
        return Step{StepKind::Folder, *rel};
    if (kind == "aside" && words.size() == 2)
        return Step{StepKind::Aside, *rel};
    if (kind == "place" && words.size() == 2)
        return Step{StepKind::Place, *rel};
    // A file beside the profiles folder: a plain name, nothing below it.
    if ((kind == "beside-aside" || kind == "beside-place") && words.size() == 2 &&
        !rel->has_parent_path())
        return Step{kind == "beside-aside" ? StepKind::ParentAside : StepKind::ParentPlace, *rel};
    if (kind == "mode" && words.size() == 4) {
        const std::optional<fs::perms> newMode = ParseMode(words[3]);
        const std::optional<fs::perms> oldMode = ParseMode(words[2]);
        // Both a dash and bad octal parse to nothing, so the word itself is checked: "-" means no
        // old mode, while "9" refuses the whole step.
        if (!newMode || (!oldMode && words[2] != "-"))
            return std::nullopt;
        return Step{StepKind::Mode, *rel, oldMode, *newMode};
    }
    return std::nullopt;
}

} // namespace

std::string JournalText(const Plan& plan) {
    std::string text;
    AppendLine(text, kHeader);
    AppendLine(text, plan.createsRoot ? "root 1" : "root 0");
    for (const LinkElsewhere& link : plan.linksElsewhere)
        AppendLine(text, "outpost " + EncodeName(link.rel) + ' ' + EncodeName(link.target));
    for (const Step& step : plan.steps)
        AppendLine(text, StepLine(step));
    // Written last, because its presence tells ParseJournal that the lines before it were all
    // written. Steps keep the order of the plan.
    AppendLine(text, kEnd);
    return text;
}

ParsedJournal ParseJournal(std::string_view text) {
    ParsedJournal parsed;
    Journal& journal = parsed.journal;
    // These two flags split the reading into three stages: the header, the plan up to the end
    // line, then the marks. A line is judged by the stage it stands in, so a mark before the end
    // line is taken for a bad step and breaks the journal.
    bool headed = false;
    bool ended = false;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        // A last line without its line break was cut short as it was written.
        if (end == std::string_view::npos)
            break;
        const std::optional<std::string_view> line = CheckedLine(rest.substr(0, end));
        rest.remove_prefix(end + 1);
        if (!line) {
            // Torn: a mark torn as it was appended counts as none; anything
            // else means the journal is not the one that was written.
            if (!ended || !rest.empty())
                parsed.state = JournalState::Broken;
            // For a torn last mark the state is not Broken, so the journal still becomes Complete
            // after the loop, with an earlier mark left in force.
            break;
        }
        if (!headed) {
            if (*line != kHeader) {
                parsed.state = JournalState::Broken;
                break;
            }
            headed = true;
            continue;
        }
        const std::vector<std::string_view> words = Words(*line);
        const std::string_view kind = words.empty() ? std::string_view() : words[0];
        // Each known mark replaces the one before, so "rollback" followed by "done" gives Done.
        // Other words with a matching checksum are passed over.
        if (ended) {
            if (kind == "rollback")
                journal.marker = Marker::TakeBack;
            else if (kind == "done")
                journal.marker = Marker::Done;
            continue;
        }
        if (kind == kEnd) {
            ended = true;
            continue;
        }
        if (kind == "root" && words.size() == 2) {
            journal.plan.createsRoot = words[1] == "1";
            continue;
        }
        if (kind == "outpost" && words.size() == 3) {
            // Read as if it were a folder step, so that the link's name meets the same rules as a
            // step's: relative and without "..". The target must be the opposite, an absolute
            // path.
            const std::optional<Step> link = ParseStep({"folder", words[1]});
            const std::optional<fs::path> target = DecodeName(words[2]);
            if (!link || !target || !target->is_absolute()) {
                parsed.state = JournalState::Broken;
                break;
            }
            journal.plan.linksElsewhere.push_back({link->rel, *target});
            continue;
        }
        const std::optional<Step> step = ParseStep(words);
        if (!step) {
            parsed.state = JournalState::Broken;
            break;
        }
        journal.plan.steps.push_back(*step);
    }
    // Whatever was collected is thrown away unless the journal is complete. Without an end line
    // the state keeps its starting value, Incomplete.
    if (parsed.state == JournalState::Broken || !ended)
        parsed.journal = Journal();
    else
        parsed.state = JournalState::Complete;
    return parsed;
}

void WriteJournal(const fs::path& file, const Plan& plan) {
    platform::WriteFileDurably(file, JournalText(plan));
    platform::SyncFolder(file.parent_path());
}

void MarkJournal(const fs::path& file, Marker marker) {
    std::string line;
    switch (marker) {
    // Nothing is written for None; a journal without a mark already reads back as None.
    case Marker::None:
        return;
    case Marker::TakeBack:
        AppendLine(line, "rollback");
        break;
    case Marker::Done:
        AppendLine(line, "done");
        break;
    }
    platform::AppendFileDurably(file, line);
}

std::optional<Journal> ReadJournal(const fs::path& file) {
    // Asked first because ReadWholeFile throws for a missing file, while here that is an ordinary
    // answer. A link to nothing counts as present, so the read then throws.
    if (!Exists(file))
        return std::nullopt;
    ParsedJournal parsed = ParseJournal(ReadWholeFile(file));
    if (parsed.state != JournalState::Complete)
        return std::nullopt;
    return std::move(parsed.journal);
}

} // namespace restore

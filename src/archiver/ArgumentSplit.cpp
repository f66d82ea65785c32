/*
 * Splits an argument string in a single pass that tracks whether a token is open and whether
 * quotes are. SplitArguments uses the same pass and keeps only the texts.
 */
#include "archiver/ArgumentSplit.h"

namespace archiver {

namespace {
bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}
} // namespace

std::vector<ArgumentToken> SplitArgumentTokens(const std::u16string& argumentString) {
    std::vector<ArgumentToken> tokens;
    ArgumentToken current;
    bool inToken = false;
    bool inQuotes = false;
    for (const char16_t c : argumentString) {
        // Only a quote that opens the token marks it: `"a b"` starts quoted, `-o"a b"` does not.
        if (c == u'"') {
            // A quote opens a token even when nothing stands inside: `""` is an empty argument.
            if (!inToken)
                current.startsQuoted = true;
            inToken = true;
            inQuotes = !inQuotes;
        } else if (IsBlank(c) && !inQuotes) {
            if (inToken)
                tokens.push_back(std::move(current));
            current = ArgumentToken{};
            inToken = false;
        } else {
            inToken = true;
            current.text += c;
        }
    }
    // No blank follows the last token, so it is added here. An unclosed quote runs to the end: `a
    // "b c` gives `a` and `b c`.
    if (inToken)
        tokens.push_back(std::move(current));
    return tokens;
}

std::vector<std::u16string> SplitArguments(const std::u16string& argumentString) {
    std::vector<std::u16string> texts;
    for (auto& token : SplitArgumentTokens(argumentString))
        texts.push_back(std::move(token.text));
    return texts;
}

} // namespace archiver

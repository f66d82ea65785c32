#pragma once
// Splits an argument string into the archiver's arguments by the string's
// own quoting: blanks separate outside double quotes, a double quote groups
// and is dropped, there are no escapes. `-o"C:\x y"` gives `-oC:\x y`.

#include <string>
#include <vector>

namespace archiver {

struct ArgumentToken {
    std::u16string text;
    // The token's first character lay inside double quotes: the argument
    // strings quote every name and never a switch's leading hyphen.
    bool startsQuoted = false;

    bool operator==(const ArgumentToken&) const = default;
};

std::vector<ArgumentToken> SplitArgumentTokens(const std::u16string& argumentString);

// The texts alone.
std::vector<std::u16string> SplitArguments(const std::u16string& argumentString);

} // namespace archiver

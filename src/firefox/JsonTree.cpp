/*
 * Parses JSON text into a tree and writes the tree back without blanks between its tokens. A
 * single cursor moves forward through the text, and Value calls itself for what objects and arrays
 * hold; the first failure passes up through every level and the whole text is refused. Strings,
 * member names and numbers are kept exactly as written, quotes and escapes included, so what is
 * not changed goes out with the same spelling and in the same order. Lookups therefore compare
 * against the quoted form.
 */
#include "firefox/JsonTree.h"

#include <cctype>
#include <charconv>

namespace firefox {

namespace {

// Value recurses once per level, so this bounds the stack that deeply nested text can use. The
// outermost value has depth 0 and a value at depth 513 is refused.
constexpr int kDeepest = 512;

class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    std::optional<Json> Document() {
        Json value;
        if (!Value(value, 0))
            return std::nullopt;
        // Only blanks may follow the value: "{} x" is refused although its beginning is valid.
        Space();
        if (at_ != text_.size())
            return std::nullopt;
        return value;
    }

private:
    void Space() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }

    // Skips blanks even when the character is not there, which is harmless, as blanks mean nothing
    // between tokens.
    bool Take(char c) {
        Space();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    // Does not look at what follows the word: "trueish" passes here and fails afterwards, where a
    // comma, a bracket or the end of the text is expected.
    bool Word(std::string_view word) {
        if (text_.substr(at_, word.size()) != word)
            return false;
        at_ += word.size();
        return true;
    }

    // A string's text with its quotes; escapes are checked, not decoded.
    bool String(std::string& out) {
        Space();
        const std::size_t start = at_;
        if (at_ >= text_.size() || text_[at_] != '"')
            return false;
        ++at_;
        while (at_ < text_.size() && text_[at_] != '"') {
            const auto c = static_cast<unsigned char>(text_[at_]);
            // Control characters must be escaped inside a string, so a raw line feed ends the
            // parse.
            if (c < 0x20)
                return false;
            if (c == '\\') {
                if (++at_ >= text_.size())
                    return false;
                if (text_[at_] == 'u') {
                    // The cursor is on the "u" and the four characters after it must be
                    // hexadecimal digits, each checked against the end of the text first.
                    for (int i = 1; i <= 4; ++i)
                        if (at_ + i >= text_.size() ||
                            !std::isxdigit(static_cast<unsigned char>(text_[at_ + i])))
                            return false;
                    at_ += 4;
                } else if (std::string_view("\"\\/bfnrt").find(text_[at_]) ==
                           std::string_view::npos) {
                    return false;
                }
            }
            // Steps past a plain character or the last one of an escape. An escaped quote is
            // passed here too, so it is not taken for the end of the string.
            ++at_;
        }
        if (at_ >= text_.size())
            return false;
        ++at_;
        // The slice runs from the opening to the closing quote, so the text a is stored as three
        // bytes.
        out.assign(text_.substr(start, at_ - start));
        return true;
    }

    bool Number(std::string& out) {
        const std::size_t start = at_;
        if (at_ < text_.size() && text_[at_] == '-')
            ++at_;
        // Tells whether at least one digit was there, which refuses "-", "1." and "1e". "-0.5e+3"
        // is taken whole.
        const auto digits = [this] {
            const std::size_t from = at_;
            while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_])))
                ++at_;
            return at_ > from;
        };
        if (!digits())
            return false;
        if (at_ < text_.size() && text_[at_] == '.') {
            ++at_;
            if (!digits())
                return false;
        }
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-'))
                ++at_;
            if (!digits())
                return false;
        }
        out.assign(text_.substr(start, at_ - start));
        return true;
    }

    // On false, `value` may be half filled; Document then drops the whole tree.
    bool Value(Json& value, int depth) {
        if (depth > kDeepest)
            return false;
        Space();
        if (at_ >= text_.size())
            return false;
        const char c = text_[at_];
        if (c == '{') {
            ++at_;
            value.kind = Json::Kind::Object;
            if (Take('}'))
                return true;
            // The empty object has been dealt with, so a member must come first and again after
            // each comma, which refuses a trailing one. A name that occurs twice is kept twice.
            do {
                JsonMember member;
                if (!String(member.name) || !Take(':') || !Value(member.value, depth + 1))
                    return false;
                value.members.push_back(std::move(member));
            } while (Take(','));
            return Take('}');
        }
        if (c == '[') {
            ++at_;
            value.kind = Json::Kind::Array;
            if (Take(']'))
                return true;
            do {
                // The element is added first and filled in place. The reference stays good because
                // the nested call grows only the element's own lists.
                value.items.emplace_back();
                if (!Value(value.items.back(), depth + 1))
                    return false;
            } while (Take(','));
            return Take(']');
        }
        if (c == '"') {
            value.kind = Json::Kind::String;
            return String(value.text);
        }
        if (Word("true") || Word("false")) {
            value.kind = Json::Kind::Boolean;
            value.text = c == 't' ? "true" : "false";
            return true;
        }
        if (Word("null")) {
            value.kind = Json::Kind::Null;
            return true;
        }
        // Whatever is left must be a number; a stray character such as the "]" of "[1,]" fails
        // there for want of a digit.
        value.kind = Json::Kind::Number;
        return Number(value.text);
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

// Text and names go out unquoted and unescaped by this function, so a string or member name put
// into the tree by code must already carry its quotes and escapes.
void Write(const Json& value, std::string& out) {
    switch (value.kind) {
    case Json::Kind::Null:
        out += "null";
        return;
    case Json::Kind::Boolean:
    case Json::Kind::Number:
    case Json::Kind::String:
        out += value.text;
        return;
    case Json::Kind::Array:
        out += '[';
        for (std::size_t i = 0; i < value.items.size(); ++i) {
            if (i > 0)
                out += ',';
            Write(value.items[i], out);
        }
        out += ']';
        return;
    case Json::Kind::Object:
        out += '{';
        for (std::size_t i = 0; i < value.members.size(); ++i) {
            if (i > 0)
                out += ',';
            out += value.members[i].name;
            out += ':';
            Write(value.members[i].value, out);
        }
        out += '}';
        return;
    }
}

// The two extra bytes are the quotes: id matches the four bytes "id" with them. Escapes are not
// decoded, so a name spelled with one matches only that spelling.
bool Named(const std::string& written, std::string_view name) {
    return written.size() == name.size() + 2 && written.compare(1, name.size(), name) == 0;
}

} // namespace

// The first member of that name, when there are several. The pointer leads into `members` and goes
// stale when members are added or removed.
Json* Json::Member(std::string_view name) {
    for (auto& [written, value] : members)
        if (Named(written, name))
            return &value;
    return nullptr;
}

// Takes out all members of that name, so a repeated one does not come to light after the first is
// gone.
void Json::Remove(std::string_view name) {
    std::erase_if(members, [name](const auto& member) { return Named(member.name, name); });
}

std::optional<long long> Json::Integer() const {
    long long value = 0;
    if (kind != Kind::Number)
        return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must have been used: "1.5" and "1e3" stop early and give nothing, as does a
    // number too large for long long.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<Json> ParseJson(std::string_view text) {
    return Parser(text).Document();
}

std::string WriteJson(const Json& value) {
    std::string out;
    Write(value, out);
    return out;
}

} // namespace firefox

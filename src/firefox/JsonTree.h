#pragma once
// JSON as a tree that is written back as it was read but for what was
// changed: numbers and strings keep their text (escapes and all), members
// their order.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace firefox {

struct JsonMember;

struct Json {
    enum class Kind { Null, Boolean, Number, String, Array, Object };
    Kind kind = Kind::Null;
    std::string text; // a boolean's, number's or string's own text, a string's with its quotes
    std::vector<Json> items;         // an array's
    std::vector<JsonMember> members; // an object's, in the order written

    bool IsObject() const { return kind == Kind::Object; }
    bool IsArray() const { return kind == Kind::Array; }
    // The member of that name (written without escapes), or null.
    Json* Member(std::string_view name);
    void Remove(std::string_view name);
    // The number's value when it is a whole number that fits.
    std::optional<long long> Integer() const;
};

// A struct rather than a pair: a pair may not hold the incomplete Json.
struct JsonMember {
    std::string name; // as written, with its quotes
    Json value;
};

// Nothing when the text is not JSON, or nests deeper than any file of
// Firefox's does.
std::optional<Json> ParseJson(std::string_view text);
std::string WriteJson(const Json& value);

} // namespace firefox

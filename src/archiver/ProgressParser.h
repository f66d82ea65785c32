#pragma once
// Reads 7-Zip's percentage from its -bsp1 output. The progress line is
// redrawn in place: "  42% 13 + path" followed by backspaces, blanks and
// backspaces, so a percentage is a number followed by '%' with nothing but
// blanks before it since the last backspace or line end. Output arrives in
// arbitrary chunks; the parser keeps its place between them.

#include <optional>
#include <string_view>

namespace archiver {

class ProgressParser {
public:
    // The last percentage completed within these bytes, if any.
    std::optional<int> Feed(std::string_view bytes);

private:
    bool blanksOnly_ = true; // only blanks since the last backspace or line end
    bool inNumber_ = false;
    int number_ = 0;
};

} // namespace archiver

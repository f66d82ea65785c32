#pragma once
// A message box as the flows describe it: the kind, which titles it, and
// its buttons. The windows show it; the command line prints it.

namespace flows {

enum class BoxKind { Error, Information, Confirmation };

// DefaultNo, with Yes and No: No is the button that Enter presses.
enum class BoxButton : unsigned { None = 0, OK = 1, Yes = 2, No = 4, DefaultNo = 8 };

// A set of buttons: BoxButton::Yes | BoxButton::No.
class BoxButtons {
public:
    constexpr BoxButtons(BoxButton button) : bits_(static_cast<unsigned>(button)) {}
    constexpr bool Has(BoxButton button) const {
        return (bits_ & static_cast<unsigned>(button)) != 0;
    }
    constexpr bool operator==(const BoxButtons&) const = default;
    friend constexpr BoxButtons operator|(BoxButtons a, BoxButtons b) {
        BoxButtons both = a;
        both.bits_ |= b.bits_;
        return both;
    }

private:
    unsigned bits_;
};

constexpr BoxButtons operator|(BoxButton a, BoxButton b) {
    return BoxButtons(a) | BoxButtons(b);
}

} // namespace flows

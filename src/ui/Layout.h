#pragma once
// The main window's layout as data: every control in its order of creation,
// with its place at the design resolution and its state at start. The Qt
// window and the Win32 window are both built from this one table, so the two
// cannot drift apart.

#include "firefox/BackupItems.h"

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace ui {

enum class ControlKind {
    Label,
    PageControl,
    TabPage, // a page of the page control; its caption is the tab's text
    GroupBox,
    Edit,
    Button,
    CheckBox,
    StaticText, // word-wrapped, "&" marks an accelerator
    ProgressBar,
};

enum class TextAlignment { Left, Centre, Right };

// Left, top, width, height in pixels at kDesignDpi, relative to the parent's
// client area.
struct Bounds {
    int x = 0, y = 0, width = 0, height = 0;
    constexpr bool operator==(const Bounds&) const = default;
};

struct Font {
    double points = 7.8; // Tahoma
    bool underline = false;
    constexpr bool operator==(const Font&) const = default;
};

struct Control {
    std::string_view name;
    ControlKind kind = ControlKind::Label;
    std::string_view parent; // empty: the window's client area
    Bounds bounds;
    std::u16string_view caption;
    int tabOrder = -1;                     // among the parent's children; -1: not a tab stop
    std::optional<firefox::ItemKind> item; // a backup item's kind of data
    int maxLength = 0;                     // 0: no limit
    char16_t passwordChar = 0;
    bool autoSize = false; // fits itself to its caption; a right-aligned one keeps its right edge
    // A text too wide for it shows its start and its end with an ellipsis
    // between, as a long path should; the text itself stays whole.
    bool elideMiddle = false;
    TextAlignment alignment = TextAlignment::Left;
    Font font;
    bool handCursor = false;
    bool visible = true;
    bool enabled = true;
    bool checked = false;
    int id = 0; // the Win32 control ID
};

inline constexpr std::string_view kWindowName = "BackupForm";
inline constexpr std::u16string_view kWindowCaption = u"Corvane Tool";
inline constexpr int kDesignDpi = 120;
inline constexpr int kClientWidth = 574;
inline constexpr int kClientHeight = 637;
inline constexpr std::u16string_view kHomepageHost = u"corvane.example.org";

// Every control, parents before their children, siblings in their order of
// creation.
std::span<const Control> Controls();

// nullptr when the layout has no such control.
const Control* FindControl(std::string_view name);

// The children of a control (or of the window, for an empty name) in order
// of creation.
std::vector<const Control*> ChildrenOf(std::string_view parent);

// The control whose caption names a box for a screen reader: the label
// created right before it in the same parent, else the group box it sits in;
// nullptr when neither has a caption.
const Control* LabelOf(const Control& box);

// The controls that take the focus by the Tab key, in the order the key
// visits them: each parent's children by tab order, a container's children
// where the container stands, the pages in their order.
std::vector<const Control*> TabStops();

} // namespace ui

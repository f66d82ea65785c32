/*
 * Describes the window's controls as one compile-time table and answers questions about it. Small
 * builder functions make the rows, which are then copied into an array of plain controls with
 * their IDs filled in. Parent names turn the flat array into a tree whose root is the empty name,
 * and row order carries meaning: it fixes the IDs, the order of siblings and which label belongs
 * to which box. The lookups hand out pointers into this static array, so they stay valid for the
 * whole run and can be compared by address.
 */
#include "Layout.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace ui {
namespace {

// A row of the table: a control plus the settings that differ from the defaults.
// clang-format off
struct Row : Control {
    // Each of these setters leaves its own row alone and returns a changed copy, which lets them
    // be chained inside the constexpr table: R(...).Auto().Points(18) is a row with both settings.
    constexpr Row Auto() const                 { Row r = *this; r.autoSize = true; return r; }
    constexpr Row Align(TextAlignment a) const { Row r = *this; r.alignment = a; return r; }
    constexpr Row Points(double p) const       { Row r = *this; r.font.points = p; return r; }
    constexpr Row Link() const                 { Row r = *this; r.font.underline = r.handCursor = true; return r; }
    constexpr Row Hidden() const               { Row r = *this; r.visible = false; return r; }
    constexpr Row ElideMiddle() const          { Row r = *this; r.elideMiddle = true; return r; }
    // Disabled at start: its check box switches it on.
    constexpr Row Password() const {
        // The length limit is set in this one place for all three password boxes, so the two boxes
        // of the backup page accept equally long entries.
        Row r = *this; r.maxLength = 16; r.passwordChar = u'*'; r.enabled = false; return r;
    }
};
// clang-format on

constexpr Row R(ControlKind kind, std::string_view name, std::string_view parent, int x, int y,
                int width, int height, std::u16string_view caption, int tabOrder) {
    // Positions count from the parent's corner, not the window's: BackupPasswordEdit1 at 82, 32 in
    // a group at 16, 294 lies at 98, 326 on its page. A tab order of -1 keeps a control out of the
    // tab sequence; for tab pages it is ignored. Names must be unique and not empty, since lookups
    // and the tree walk go by name.
    Row row;
    row.name = name;
    row.kind = kind;
    row.parent = parent;
    row.bounds = {x, y, width, height};
    row.caption = caption;
    row.tabOrder = tabOrder;
    return row;
}

// A backup item: a check box in the Backup Items group, ticked at start.
constexpr Row Item(std::string_view name, std::u16string_view caption, int x, int y, int width,
                   int tabOrder, firefox::ItemKind item) {
    // The parent is fixed by name, so renaming the group's row without changing it here would
    // leave the items outside the tree.
    Row row =
        R(ControlKind::CheckBox, name, "BackupItemsGroupBox", x, y, width, 17, caption, tabOrder);
    row.item = item;
    row.checked = true;
    return row;
}

using enum ControlKind;
using enum TextAlignment;
using enum firefox::ItemKind;

// Pages sit in the page control's display area, 532 x 519 at design time.
// The progress bars (hidden until an archiver run) are ours, under the progress texts,
// which name the profiles folder until the first run.
// The items are created in the order their exclusion switches are built and
// tabbed column by column.
// Each label is created right before the box it names: screen readers on
// Windows take an edit box's name from the label just before it.
// clang-format off
constexpr Row kRows[] = {
//  kind         name                       parent                      x    y    w    h  caption                                        tab
  R(Label,       "LogoLabel",               "",                        20,  16, 220,  36, u"Corvane Tool",                                -1).Auto().Points(18),
  R(Label,       "HomepageLabel",           "",                       420,  16, 136,  16, kHomepageHost,                                  -1).Auto().Align(Right).Link(),
  R(PageControl, "PageControl",             "",                        16,  72, 540, 550, u"",                                             0),
  R(TabPage,     "BackupTabSheet",          "PageControl",              4,  27, 532, 519, u"Backup",                                      -1),
  R(Label,       "BackupHintLabel",         "BackupTabSheet",          16, 485, 224,  16, u"Please close the Firefox before backup.",     -1).Auto(),
  R(GroupBox,    "BackupFileGroupBox",      "BackupTabSheet",          16,  16, 500,  80, u"Select a file for exported backup",            0),
  R(Edit,        "BackupFileEdit",          "BackupFileGroupBox",      16,  32, 380,  24, u"",                                             0),
  R(Button,      "BackupFileButton",        "BackupFileGroupBox",     402,  32,  80,  25, u"Save",                                         1),
  R(GroupBox,    "BackupProgressGroupBox",  "BackupTabSheet",          16, 392, 500,  80, u"Backup progress",                              4),
  R(Label,       "BackupLabel",             "BackupProgressGroupBox",  16,  40, 466,  16, u"",                                            -1).Align(Centre).ElideMiddle(),
  R(ProgressBar, "BackupProgressBar",       "BackupProgressGroupBox",  16,  60, 466,   8, u"",                                            -1).Hidden(),
  R(Button,      "BackupButton",            "BackupTabSheet",         416, 482, 100,  25, u"Backup",                                       5),
  R(GroupBox,    "BackupItemsGroupBox",     "BackupTabSheet",          16, 110, 500, 160, u"Backup Items",                                 1),
//     name                       caption                x    y    w  tab  kind of data
  Item("BookmarkCheckBox",        u"Bookmarks",         16,  94,  97,  2, Bookmarks),
  Item("ExtensionsCheckBox",      u"Extensions",       132,  94,  97,  6, Extensions),
  Item("AddonsCheckBox",          u"Addons",            16,  62,  97,  1, Addons),
  Item("BlocklistCheckBox",       u"Blocklist",         16, 126,  97,  3, Blocklist),
  Item("CookiesCheckBox",         u"Cookies",          132,  31,  97,  4, Cookies),
  Item("DownloadHistoryCheckBox", u"Download History", 132,  62, 129,  5, DownloadHistory),
  Item("FormHistoryCheckBox",     u"Form History",     132, 126,  97,  7, FormHistory),
  Item("mimeTypesCheckBox",       u"mimeTypes",        263,  62,  97,  9, MimeTypes),
  Item("SearchCheckBox",          u"Search",           370,  62, 127, 13, Search),
  Item("PermissionsCheckBox",     u"Permissions",      263, 126,  97, 11, Permissions),
  Item("SessionStoreCheckBox",    u"Stored Sessions",  370,  94, 127, 14, StoredSessions),
  Item("SavedPasswordsCheckBox",  u"Saved Passwords",  370, 126, 127, 15, SavedPasswords),
  Item("AllPreferencesCheckBox",  u"All preferences",   16,  31, 109,  0, AllPreferences),
  Item("BrowsingHistoryCheckBox", u"Browsing History", 370,  32, 127, 12, BrowsingHistory),
  Item("LocalstoreCheckBox",      u"Local Store",      263,  31,  97,  8, LocalStore),
  Item("ParentLockCheckBox",      u"Parent.lock",      263,  94,  97, 10, ParentLock),
  R(GroupBox,    "BackupPasswordGroupBox",  "BackupTabSheet",          16, 294, 500,  80, u"",                                             3),
  R(Label,       "BackupPasswordLabel1",    "BackupPasswordGroupBox",  16,  35,  60,  16, u"Password:",                                   -1).Auto(),
  R(Edit,        "BackupPasswordEdit1",     "BackupPasswordGroupBox",  82,  32, 120,  24, u"",                                             0).Password(),
  R(Label,       "BackupPasswordLabel2",    "BackupPasswordGroupBox", 230,  35, 114,  16, u"Re-enter Password:",                          -1).Auto(),
  R(Edit,        "BackupPasswordEdit2",     "BackupPasswordGroupBox", 350,  32, 120,  24, u"",                                             1).Password(),
  R(CheckBox,    "BackupPasswordCheckBox",  "BackupTabSheet",          32, 286, 209,  17, u"Add a password for your backup",               2),
  R(TabPage,     "RestoreTabSheet",         "PageControl",              4,  27, 532, 519, u"Restore",                                     -1),
  R(Label,       "RestoreHintLabel",        "RestoreTabSheet",         16, 485, 225,  16, u"Please close the Firefox before restore.",    -1).Auto(),
  R(GroupBox,    "RestoreFileGroupBox",     "RestoreTabSheet",         16,  16, 500,  80, u"Select backup file to restore",                0),
  R(Edit,        "RestoreFileEdit",         "RestoreFileGroupBox",     16,  32, 380,  24, u"",                                             0),
  R(Button,      "RestoreFileButton",       "RestoreFileGroupBox",    402,  32,  80,  25, u"Open",                                         1),
  R(GroupBox,    "RestoreProgressGroupBox", "RestoreTabSheet",         16, 392, 500,  80, u"Restore progress",                             1),
  R(Label,       "RestoreLabel",            "RestoreProgressGroupBox", 16,  40, 466,  16, u"",                                            -1).Align(Centre).ElideMiddle(),
  R(ProgressBar, "RestoreProgressBar",      "RestoreProgressGroupBox", 16,  60, 466,   8, u"",                                            -1).Hidden(),
  R(Button,      "RestoreButton",           "RestoreTabSheet",        416, 482, 100,  25, u"Restore",                                      2),
  R(GroupBox,    "RestorePasswordGroupBox", "RestoreTabSheet",         16, 294, 500,  80, u"",                                             3),
  R(Label,       "RestorePasswordLabel",    "RestorePasswordGroupBox", 16,  35,  60,  16, u"Password:",                                   -1).Auto(),
  R(Edit,        "RestorePasswordEdit",     "RestorePasswordGroupBox", 82,  32, 120,  24, u"",                                             0).Password(),
  R(CheckBox,    "RestorePasswordCheckBox", "RestoreTabSheet",         32, 286, 171,  17, u"Password for your backup",                     4),
  R(TabPage,     "AboutTabSheet",           "PageControl",              4,  27, 532, 519, u"About",                                       -1),
  R(Label,       "AboutLabel4",             "AboutTabSheet",           16,  46, 106,  16, u"",                                            -1).Auto(),
  R(Label,       "AboutLabel1",             "AboutTabSheet",           16,  24, 200,  16, u"Program: Corvane Tool",                       -1).Auto(),
  R(StaticText,  "AboutStaticText",         "AboutTabSheet",           16,  80, 500, 420, u"",                                             0),
};
// clang-format on

// Win32 control IDs: stable as long as the rows keep their order.
constexpr int kFirstControlId = 1000;

// Built at compile time, so the table needs no start-up code and does not depend on the order in
// which other static objects are initialised.
constexpr auto kControls = [] {
    std::array<Control, std::size(kRows)> controls{};
    for (std::size_t i = 0; i < controls.size(); ++i) {
        // Copies only the Control part of the row; nothing is lost, because Row adds functions but
        // no data.
        controls[i] = kRows[i];
        // LogoLabel gets 1000, HomepageLabel 1001, PageControl 1002. A row inserted in the middle
        // raises the ID of each row after it by one.
        controls[i].id = kFirstControlId + static_cast<int>(i);
    }
    return controls;
}();

// Walks the tree depth first, so a container's contents come before its next sibling. On the
// backup page the file group (0) gives its edit and button, then come the sixteen items (1), the
// password check box (2), the two password boxes (3) and the Backup button (5); the progress group
// (4) adds nothing, as its label and bar have -1. An empty control name would lead back to the
// root and recurse without end.
void AddTabStops(std::string_view parent, std::vector<const Control*>& stops) {
    std::vector<const Control*> children = ChildrenOf(parent);
    // Tab pages carry -1 too but must stay, or their contents would never be reached. Any other
    // control removed here takes its whole subtree with it.
    std::erase_if(children, [](const Control* c) { return c->tabOrder < 0 && c->kind != TabPage; });
    // The sort has to be stable: the three pages share the value -1 and keep their table order,
    // Backup, Restore, About.
    std::ranges::stable_sort(children, {}, &Control::tabOrder);
    for (const Control* child : children) {
        // Pages and group boxes are no stops themselves, but the walk still goes into them.
        if (child->kind != TabPage && child->kind != GroupBox)
            stops.push_back(child);
        AddTabStops(child->name, stops);
    }
}

} // namespace

// The order is that of the table, so code that creates controls from it meets each parent before
// its children.
std::span<const Control> Controls() {
    return kControls;
}

// Null for a name that is not in the table, which includes the empty parent name of the top-level
// controls.
const Control* FindControl(std::string_view name) {
    const auto found = std::ranges::find(kControls, name, &Control::name);
    return found == kControls.end() ? nullptr : &*found;
}

// Direct children only, in table order. The empty name gives the three top-level controls; a
// control without children or an unknown name gives an empty list.
std::vector<const Control*> ChildrenOf(std::string_view parent) {
    std::vector<const Control*> children;
    for (const Control& control : kControls)
        if (control.parent == parent)
            children.push_back(&control);
    return children;
}

// Finds the control whose caption names the given box: the label just before it among its
// siblings, or else the captioned group box around it. BackupPasswordEdit1 gets
// BackupPasswordLabel1; BackupFileEdit comes first in its group and gets the group, "Select a file
// for exported backup". The kind of the box is not checked, so a group box that follows a label
// gets that label as well.
const Control* LabelOf(const Control& box) {
    const std::vector<const Control*> siblings = ChildrenOf(box.parent);
    // Compares addresses, so the box must be an element of the table; a copy of one is not found
    // and can get only the group box.
    const auto at = std::ranges::find(siblings, &box);
    if (at != siblings.begin() && at != siblings.end() && (*std::prev(at))->kind == Label)
        return *std::prev(at);
    // A top-level control has no parent to find, and a group without a caption has no name to
    // lend; both end in null.
    const Control* parent = FindControl(box.parent);
    return parent && parent->kind == GroupBox && !parent->caption.empty() ? parent : nullptr;
}

// Starts at the root, so the list begins with PageControl, BackupFileEdit, BackupFileButton and
// AllPreferencesCheckBox. It spans all pages and includes the password boxes although they start
// disabled, so a caller has to skip what cannot take the focus at the moment.
std::vector<const Control*> TabStops() {
    std::vector<const Control*> stops;
    AddTabStops("", stops);
    return stops;
}

} // namespace ui

// The layout table against the window as it was designed, written down here
// from the design's own tables, not copied from the table under test.
#include "ui/Layout.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using namespace ui;
using enum ControlKind;

namespace {

// For x, y and width this value means the design pins no number, and the comparison is skipped. In
// tabOrder it is compared like any other number, so the table under test must hold -1 as well for
// a control that has no tab stop.
constexpr int kNone = -1; // a size left to the caption, or no tab stop

// One row of the design. It holds only what differs from control to control; start state, fonts,
// alignment and IDs are checked by separate tests that name the exceptions and expect the common
// value of the rest.
struct Designed {
    std::string_view name;
    ControlKind kind;
    // Empty for a control that sits straight on the window, not in a page or group.
    std::string_view parent;
    // Position counts from the parent's corner, not the window's: BackupFileButton at x 402 with
    // width 80 ends at 482 inside its 500 wide group. A height must be given in every row, since
    // it is compared without a test for kNone.
    int x, y, width, height;
    std::u16string_view caption;
    // The place among the siblings of one parent, so numbers repeat across parents: BackupFileEdit
    // and BackupPasswordEdit1 are both 0, each the first in its own group.
    int tabOrder;
};

// In the designed order of creation within each parent, but for one change:
// each password label comes right before the box it names, as screen readers
// on Windows need. The home page label's left edge follows from its caption;
// its right edge is checked apart.
// clang-format off
const std::vector<Designed> kDesigned = {
    {"LogoLabel",               Label,       "",                        20,    16, kNone, 36, u"Corvane Tool",                             kNone},
    {"HomepageLabel",           Label,       "",                        kNone, 16, kNone, 16, kHomepageHost,                               kNone},
    {"PageControl",             PageControl, "",                        16,    72, 540, 550, u"",                                          0},
    {"BackupTabSheet",          TabPage,     "PageControl",             kNone, kNone, 532, 519, u"Backup",                                 kNone},
    {"RestoreTabSheet",         TabPage,     "PageControl",             kNone, kNone, 532, 519, u"Restore",                                kNone},
    {"AboutTabSheet",           TabPage,     "PageControl",             kNone, kNone, 532, 519, u"About",                                  kNone},

    {"BackupHintLabel",         Label,       "BackupTabSheet",          16, 485, 224,  16, u"Please close the Firefox before backup.",  kNone},
    {"BackupFileGroupBox",      GroupBox,    "BackupTabSheet",          16,  16, 500,  80, u"Select a file for exported backup",        0},
    {"BackupFileEdit",          Edit,        "BackupFileGroupBox",      16,  32, 380,  24, u"",                                         0},
    {"BackupFileButton",        Button,      "BackupFileGroupBox",     402,  32,  80,  25, u"Save",                                     1},
    {"BackupProgressGroupBox",  GroupBox,    "BackupTabSheet",          16, 392, 500,  80, u"Backup progress",                          4},
    {"BackupLabel",             Label,       "BackupProgressGroupBox",  16,  40, 466,  16, u"",                                         kNone},
    {"BackupButton",            Button,      "BackupTabSheet",         416, 482, 100,  25, u"Backup",                                   5},
    {"BackupItemsGroupBox",     GroupBox,    "BackupTabSheet",          16, 110, 500, 160, u"Backup Items",                             1},
    {"BackupPasswordGroupBox",  GroupBox,    "BackupTabSheet",          16, 294, 500,  80, u"",                                         3},
    {"BackupPasswordLabel1",    Label,       "BackupPasswordGroupBox",  16,  35,  60,  16, u"Password:",                                kNone},
    {"BackupPasswordEdit1",     Edit,        "BackupPasswordGroupBox",  82,  32, 120,  24, u"",                                         0},
    {"BackupPasswordLabel2",    Label,       "BackupPasswordGroupBox", 230,  35, 114,  16, u"Re-enter Password:",                       kNone},
    {"BackupPasswordEdit2",     Edit,        "BackupPasswordGroupBox", 350,  32, 120,  24, u"",                                         1},
    {"BackupPasswordCheckBox",  CheckBox,    "BackupTabSheet",          32, 286, 209,  17, u"Add a password for your backup",           2},

    {"BookmarkCheckBox",        CheckBox,    "BackupItemsGroupBox",     16,  94,  97,  17, u"Bookmarks",                                2},
    {"ExtensionsCheckBox",      CheckBox,    "BackupItemsGroupBox",    132,  94,  97,  17, u"Extensions",                               6},
    {"AddonsCheckBox",          CheckBox,    "BackupItemsGroupBox",     16,  62,  97,  17, u"Addons",                                   1},
    {"BlocklistCheckBox",       CheckBox,    "BackupItemsGroupBox",     16, 126,  97,  17, u"Blocklist",                                3},
    {"CookiesCheckBox",         CheckBox,    "BackupItemsGroupBox",    132,  31,  97,  17, u"Cookies",                                  4},
    {"DownloadHistoryCheckBox", CheckBox,    "BackupItemsGroupBox",    132,  62, 129,  17, u"Download History",                         5},
    {"FormHistoryCheckBox",     CheckBox,    "BackupItemsGroupBox",    132, 126,  97,  17, u"Form History",                             7},
    {"mimeTypesCheckBox",       CheckBox,    "BackupItemsGroupBox",    263,  62,  97,  17, u"mimeTypes",                                9},
    {"SearchCheckBox",          CheckBox,    "BackupItemsGroupBox",    370,  62, 127,  17, u"Search",                                   13},
    {"PermissionsCheckBox",     CheckBox,    "BackupItemsGroupBox",    263, 126,  97,  17, u"Permissions",                              11},
    {"SessionStoreCheckBox",    CheckBox,    "BackupItemsGroupBox",    370,  94, 127,  17, u"Stored Sessions",                          14},
    {"SavedPasswordsCheckBox",  CheckBox,    "BackupItemsGroupBox",    370, 126, 127,  17, u"Saved Passwords",                          15},
    {"AllPreferencesCheckBox",  CheckBox,    "BackupItemsGroupBox",     16,  31, 109,  17, u"All preferences",                          0},
    {"BrowsingHistoryCheckBox", CheckBox,    "BackupItemsGroupBox",    370,  32, 127,  17, u"Browsing History",                         12},
    {"LocalstoreCheckBox",      CheckBox,    "BackupItemsGroupBox",    263,  31,  97,  17, u"Local Store",                              8},
    {"ParentLockCheckBox",      CheckBox,    "BackupItemsGroupBox",    263,  94,  97,  17, u"Parent.lock",                              10},

    {"RestoreHintLabel",        Label,       "RestoreTabSheet",         16, 485, 225,  16, u"Please close the Firefox before restore.", kNone},
    {"RestoreFileGroupBox",     GroupBox,    "RestoreTabSheet",         16,  16, 500,  80, u"Select backup file to restore",            0},
    {"RestoreFileEdit",         Edit,        "RestoreFileGroupBox",     16,  32, 380,  24, u"",                                         0},
    {"RestoreFileButton",       Button,      "RestoreFileGroupBox",    402,  32,  80,  25, u"Open",                                     1},
    {"RestoreProgressGroupBox", GroupBox,    "RestoreTabSheet",         16, 392, 500,  80, u"Restore progress",                         1},
    {"RestoreLabel",            Label,       "RestoreProgressGroupBox", 16,  40, 466,  16, u"",                                         kNone},
    {"RestoreButton",           Button,      "RestoreTabSheet",        416, 482, 100,  25, u"Restore",                                  2},
    {"RestorePasswordGroupBox", GroupBox,    "RestoreTabSheet",         16, 294, 500,  80, u"",                                         3},
    {"RestorePasswordLabel",    Label,       "RestorePasswordGroupBox", 16,  35,  60,  16, u"Password:",                                kNone},
    {"RestorePasswordEdit",     Edit,        "RestorePasswordGroupBox", 82,  32, 120,  24, u"",                                         0},
    {"RestorePasswordCheckBox", CheckBox,    "RestoreTabSheet",         32, 286, 171,  17, u"Password for your backup",                 4},

    {"AboutLabel4",             Label,       "AboutTabSheet",           16,  46, 106,  16, u"",                                         kNone},
    {"AboutLabel1",             Label,       "AboutTabSheet",           16,  24, kNone, 16, u"Program: Corvane Tool",                   kNone},
    {"AboutStaticText",         StaticText,  "AboutTabSheet",           16,  80, 500, 420, u"",                                         0},
};
// clang-format on

// The window's component fields in their declared order.
const std::vector<std::string_view> kDeclaredFields = {"PageControl",
                                                       "BackupTabSheet",
                                                       "RestoreTabSheet",
                                                       "BackupFileGroupBox",
                                                       "BackupFileEdit",
                                                       "BackupFileButton",
                                                       "BackupProgressGroupBox",
                                                       "BackupButton",
                                                       "LogoLabel",
                                                       "HomepageLabel",
                                                       "AboutTabSheet",
                                                       "SaveDialog",
                                                       "RestoreFileGroupBox",
                                                       "RestoreFileEdit",
                                                       "RestoreFileButton",
                                                       "RestoreProgressGroupBox",
                                                       "RestoreButton",
                                                       "OpenDialog",
                                                       "BackupLabel",
                                                       "RestoreLabel",
                                                       "BackupItemsGroupBox",
                                                       "BackupPasswordGroupBox",
                                                       "BackupPasswordEdit1",
                                                       "BackupPasswordEdit2",
                                                       "BookmarkCheckBox",
                                                       "ExtensionsCheckBox",
                                                       "AddonsCheckBox",
                                                       "BlocklistCheckBox",
                                                       "CookiesCheckBox",
                                                       "DownloadHistoryCheckBox",
                                                       "FormHistoryCheckBox",
                                                       "mimeTypesCheckBox",
                                                       "SearchCheckBox",
                                                       "PermissionsCheckBox",
                                                       "SessionStoreCheckBox",
                                                       "SavedPasswordsCheckBox",
                                                       "AllPreferencesCheckBox",
                                                       "BrowsingHistoryCheckBox",
                                                       "BackupPasswordCheckBox",
                                                       "LocalstoreCheckBox",
                                                       "ParentLockCheckBox",
                                                       "BackupPasswordLabel1",
                                                       "BackupPasswordLabel2",
                                                       "RestorePasswordGroupBox",
                                                       "RestorePasswordLabel",
                                                       "RestorePasswordEdit",
                                                       "RestorePasswordCheckBox",
                                                       "BackupHintLabel",
                                                       "RestoreHintLabel",
                                                       "AboutLabel4",
                                                       "AboutLabel1",
                                                       "AboutStaticText"};

// The bars appear neither in kDesigned nor in kDeclaredFields. The tests use this set to add them
// where the whole table is counted, to take them out where siblings are compared with the design,
// and to expect them hidden at the start.
const std::set<std::string_view> kProgressBars = {"BackupProgressBar", "RestoreProgressBar"};

// Keeps the order of the controls, which the order tests rely on. The results are views of the
// controls' own names, not copies, and the pointers must not be null.
std::vector<std::string_view> Names(const std::vector<const Control*>& controls) {
    std::vector<std::string_view> names;
    for (const Control* c : controls)
        names.push_back(c->name);
    return names;
}

// For tests that cannot go on without the control: a wrong name throws with that name in the
// message, and GoogleTest reports it as a failure of the running test. Where a null result is
// itself what is being checked, the tests call FindControl directly.
const Control& Get(std::string_view name) {
    const Control* control = FindControl(name);
    if (!control)
        throw std::runtime_error("no control " + std::string(name));
    return *control;
}

} // namespace

TEST(Layout, HoldsTheDeclaredControlsAndTheProgressBarsOnce) {
    // A multiset, so that a control entered twice in the table fails too; a plain set would
    // swallow the second one. The 52 declared fields, less two dialogs, plus two bars, make 52
    // controls.
    std::multiset<std::string_view> expected(kProgressBars.begin(), kProgressBars.end());
    for (std::string_view field : kDeclaredFields)
        if (field != "SaveDialog" && field != "OpenDialog") // dialogs are not controls
            expected.insert(field);

    std::multiset<std::string_view> actual;
    for (const Control& c : Controls())
        actual.insert(c.name);
    EXPECT_EQ(actual, expected);
    // SaveDialog is a declared field and still must not be found, just like a name that nobody
    // uses.
    EXPECT_EQ(FindControl("SaveDialog"), nullptr);
    EXPECT_EQ(FindControl("NoSuchControl"), nullptr);
}

// Walks the design and looks up each row in the table, so a control that exists only in the table
// goes unnoticed here. HoldsTheDeclaredControlsAndTheProgressBarsOnce catches that case.
TEST(Layout, EveryControlAsDesigned) {
    for (const Designed& d : kDesigned) {
        SCOPED_TRACE(std::string(d.name));
        const Control* c = FindControl(d.name);
        // Fatal, because the lines below read through the pointer. The first missing control
        // therefore ends the whole test, and the rows after it are not compared in that run.
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->name, d.name);
        EXPECT_EQ(c->kind, d.kind);
        EXPECT_EQ(c->parent, d.parent);
        // Skipped for HomepageLabel, whose left edge depends on the width of its text, and for the
        // three tab sheets, whose place within the page control the design leaves open.
        if (d.x != kNone) {
            EXPECT_EQ(c->bounds.x, d.x);
        }
        if (d.y != kNone) {
            EXPECT_EQ(c->bounds.y, d.y);
        }
        // Skipped for LogoLabel, HomepageLabel and AboutLabel1. Other auto-sized labels, such as
        // BackupHintLabel with 224, do have a designed width and are held to it.
        if (d.width != kNone) {
            EXPECT_EQ(c->bounds.width, d.width);
        }
        EXPECT_EQ(c->bounds.height, d.height);
        EXPECT_EQ(c->caption, d.caption);
        EXPECT_EQ(c->tabOrder, d.tabOrder);
    }
    // Auto-sized to its caption, it keeps its right edge at 556.
    const Control& homepage = Get("HomepageLabel");
    // 556 is also the right edge of the page control, 16 + 540, so the two line up. A host name
    // 100 wide would have to start at x 456, and a longer one further left.
    EXPECT_EQ(homepage.bounds.x + homepage.bounds.width, 556);
    EXPECT_FALSE(kHomepageHost.empty());
    EXPECT_EQ(kHomepageHost.find(u"://"), std::u16string_view::npos); // a host name, not a URL
}

TEST(Layout, SiblingsInTheirOrderOfCreation) {
    // Groups the rows by parent. Rows of one parent keep their order from kDesigned, while the
    // order of the parents themselves is lost in the map and is not compared.
    std::map<std::string_view, std::vector<std::string_view>> designed;
    for (const Designed& d : kDesigned)
        designed[d.parent].push_back(d.name);

    for (const auto& [parent, children] : designed) {
        SCOPED_TRACE(std::string(parent));
        std::vector<std::string_view> actual = Names(ChildrenOf(parent));
        // The design has no rows for the bars, so they are dropped before comparing. Where a bar
        // stands among its siblings is thus left open by this test.
        std::erase_if(actual, [](std::string_view n) { return kProgressBars.contains(n); });
        EXPECT_EQ(actual, children);
    }

    // Parents come first, so a window can create the rows top to bottom.
    std::set<std::string_view> created{""};
    // The set starts with the empty name, so controls placed straight on the window pass. A name
    // is added only after its own check, so a control that named itself as its parent would fail.
    for (const Control& c : Controls()) {
        EXPECT_TRUE(created.contains(c.parent)) << c.name << " before its parent " << c.parent;
        created.insert(c.name);
    }
}

TEST(Layout, EveryEditBoxHasALabelToNameIt) {
    // The file boxes have no label of their own and take their name from the group box around
    // them. The password groups have empty captions, so their boxes depend on the Label controls
    // beside them.
    const std::map<std::string_view, std::string_view> labelOf = {
        {"BackupFileEdit", "BackupFileGroupBox"},
        {"BackupPasswordEdit1", "BackupPasswordLabel1"},
        {"BackupPasswordEdit2", "BackupPasswordLabel2"},
        {"RestoreFileEdit", "RestoreFileGroupBox"},
        {"RestorePasswordEdit", "RestorePasswordLabel"},
    };
    // Runs over the table and not over the map, so that a newly added edit box fails here until
    // its expected label is entered in labelOf.
    for (const Control& c : Controls()) {
        if (c.kind != Edit)
            continue;
        SCOPED_TRACE(std::string(c.name));
        // Must stop the test, not just record a failure: at() below would throw for a name that
        // the map lacks.
        ASSERT_TRUE(labelOf.contains(c.name));
        const Control* label = LabelOf(c);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->name, labelOf.at(c.name));
        // A label without text would satisfy the lookup and still give a screen reader nothing to
        // say.
        EXPECT_FALSE(label->caption.empty());
    }
}

TEST(Layout, TabKeyOrderOnEachPage) {
    // One flat list for the whole window, running through the pages one after another, not only
    // through the page that is showing.
    const std::vector<std::string_view> stops = Names(TabStops());
    // Cuts out the stops from first to last, both included. Both names must be in the list, first
    // before last, which the expectation inside checks.
    const auto between = [&](std::string_view first, std::string_view last) {
        const auto from = std::ranges::find(stops, first);
        const auto to = std::ranges::find(stops, last);
        EXPECT_TRUE(from != stops.end() && to != stops.end() && from < to);
        // An iterator for the end of a range points one past its last element, hence the + 1. If
        // last was not found, to is already the end of the list and must not be moved further.
        return std::vector<std::string_view>(from, to == stops.end() ? to : to + 1);
    };

    // Backup: file box, Save, the items column by column, the password check
    // box, the password boxes, the Backup button.
    const std::vector<std::string_view> backup = between("BackupFileEdit", "BackupButton");
    // 2 for the file group, 16 items, 1 check box, 2 password boxes and 1 button. Fatal, because
    // the fixed indices and the begin() + 18 below count on this size.
    ASSERT_EQ(backup.size(), 22u);
    EXPECT_EQ(backup[0], "BackupFileEdit");
    EXPECT_EQ(backup[1], "BackupFileButton");
    std::vector<const Control*> items;
    // Indices 2 to 17 are the 16 items; 18 to 21 are compared by name further down.
    for (std::size_t i = 2; i < 18; ++i)
        items.push_back(&Get(backup[i]));
    for (const Control* item : items)
        EXPECT_EQ(item->parent, "BackupItemsGroupBox") << item->name;
    // Pairs compare x first and y only when x is equal, which is what column by column means.
    // Blocklist at (16, 126) comes before Cookies at (132, 31) although it lies lower. An item
    // moved by a single pixel in x would count as a column of its own.
    EXPECT_TRUE(std::ranges::is_sorted(items, [](const Control* a, const Control* b) {
        return std::pair(a->bounds.x, a->bounds.y) < std::pair(b->bounds.x, b->bounds.y);
    })) << "items not column by column";
    // This follows from the tab orders on the page: file group 0, items 1, check box 2, password
    // group 3, button 5. The progress group has 4 but adds no stop, as neither its label nor its
    // bar is one. The parentheses around the expected list keep its commas from splitting the
    // macro's arguments.
    EXPECT_EQ(std::vector(backup.begin() + 18, backup.end()),
              (std::vector<std::string_view>{"BackupPasswordCheckBox", "BackupPasswordEdit1",
                                             "BackupPasswordEdit2", "BackupButton"}));

    // Restore: file box, Open, Restore, the password box, the password check box.
    EXPECT_EQ(
        between("RestoreFileEdit", "RestorePasswordCheckBox"),
        (std::vector<std::string_view>{"RestoreFileEdit", "RestoreFileButton", "RestoreButton",
                                       "RestorePasswordEdit", "RestorePasswordCheckBox"}));

    // The page control first, the pages in their order, nothing else.
    ASSERT_FALSE(stops.empty());
    // Together with the two slices above, the first stop, the last stop and the total of 29 leave
    // no room for another. Group boxes have a tab order only to place their contents and must not
    // turn up as stops themselves.
    EXPECT_EQ(stops.front(), "PageControl");
    EXPECT_EQ(stops.back(), "AboutStaticText");
    EXPECT_EQ(stops.size(), 1u + 22u + 5u + 1u);
}

TEST(Layout, BackupItemsStandForTheKindsOfDataInTheirOrder) {
    using enum firefox::ItemKind;
    // clang-format off
    const std::vector<std::pair<std::string_view, firefox::ItemKind>> items = {
        {"BookmarkCheckBox",        Bookmarks},
        {"ExtensionsCheckBox",      Extensions},
        {"AddonsCheckBox",          Addons},
        {"BlocklistCheckBox",       Blocklist},
        {"CookiesCheckBox",         Cookies},
        {"DownloadHistoryCheckBox", DownloadHistory},
        {"FormHistoryCheckBox",     FormHistory},
        {"mimeTypesCheckBox",       MimeTypes},
        {"SearchCheckBox",          Search},
        {"PermissionsCheckBox",     Permissions},
        {"SessionStoreCheckBox",    StoredSessions},
        {"SavedPasswordsCheckBox",  SavedPasswords},
        {"AllPreferencesCheckBox",  AllPreferences},
        {"BrowsingHistoryCheckBox", BrowsingHistory},
        {"LocalstoreCheckBox",      LocalStore},
        {"ParentLockCheckBox",      ParentLock},
    };
    // clang-format on
    // The group's order of creation is the order of the kinds, in which the
    // exclusion switches are built.
    std::vector<std::string_view> walkOrder;
    // Checks the rows above against the enum's numbers. The size less one, taken after the push,
    // is the row's index: Bookmarks must be 0 and ParentLock 15. A kind inserted in the middle of
    // the enum shifts the later ones and fails from there on.
    for (const auto& [name, kind] : items) {
        walkOrder.push_back(name);
        EXPECT_EQ(static_cast<std::size_t>(kind), walkOrder.size() - 1) << name;
    }
    // Order of creation and tab order differ on purpose in the design: BookmarkCheckBox is created
    // first but is third by Tab. Rearranging the table to suit the Tab key would break the match
    // with the kinds.
    EXPECT_EQ(Names(ChildrenOf("BackupItemsGroupBox")), walkOrder);

    for (const auto& [name, kind] : items) {
        SCOPED_TRACE(std::string(name));
        const Control& item = Get(name);
        EXPECT_EQ(item.kind, CheckBox);
        EXPECT_EQ(item.item, kind);
        // The command line takes an item by the words the window shows.
        EXPECT_EQ(item.caption, firefox::ItemOf(kind).name);
    }
    // The other direction: no control outside the group may carry a kind. What is tested is
    // whether a kind is set at all, so even Bookmarks, whose number is 0, would be noticed.
    for (const Control& c : Controls()) {
        if (c.parent != "BackupItemsGroupBox") {
            EXPECT_FALSE(c.item) << c.name;
        }
    }
}

TEST(Layout, StateAtStart) {
    const std::set<std::string_view> passwordBoxes = {"BackupPasswordEdit1", "BackupPasswordEdit2",
                                                      "RestorePasswordEdit"};
    // Each expectation below states both sides, the named controls and all others. A new control
    // that starts out differently from the common case has to be added to the matching set or
    // condition.
    for (const Control& c : Controls()) {
        SCOPED_TRACE(std::string(c.name));
        const bool item = c.parent == "BackupItemsGroupBox";
        const bool passwordBox = passwordBoxes.contains(c.name);
        EXPECT_EQ(c.checked, item); // the password check boxes start unticked
        // The password boxes start disabled, in keeping with their check boxes, which start
        // unticked.
        EXPECT_EQ(c.enabled, !passwordBox);
        EXPECT_EQ(c.visible, !kProgressBars.contains(c.name));
        // 0 stands for no limit, so it must not be read as a box that accepts nothing.
        EXPECT_EQ(c.maxLength, passwordBox ? 16 : 0); // file boxes take names of any length
        EXPECT_EQ(c.passwordChar, passwordBox ? u'*' : u'\0');
    }
}

TEST(Layout, LabelsFontsAndAlignment) {
    // BackupLabel and RestoreLabel are left out because their text is centred: that needs a fixed
    // width to centre in, 466 in the design, where an auto-sized label would shrink to its text.
    const std::set<std::string_view> autoSized = {"LogoLabel",
                                                  "HomepageLabel",
                                                  "BackupHintLabel",
                                                  "BackupPasswordLabel1",
                                                  "BackupPasswordLabel2",
                                                  "RestoreHintLabel",
                                                  "RestorePasswordLabel",
                                                  "AboutLabel4",
                                                  "AboutLabel1"};
    const std::map<std::string_view, TextAlignment> aligned = {
        {"HomepageLabel", TextAlignment::Right},
        {"BackupLabel", TextAlignment::Centre},
        {"RestoreLabel", TextAlignment::Centre}};
    // HomepageLabel has the standard size and differs from the other labels only in the flag;
    // LogoLabel differs only in size.
    const std::map<std::string_view, Font> ownFont = {{"LogoLabel", {18, false}},
                                                      {"HomepageLabel", {7.8, true}}};

    // Worked out from points: 7.8 * 120 / 72 = 13 pixels. By the same sum the logo's 18 points
    // come to 30 pixels, which fit its height of 36. The fonts are compared for equality, with no
    // tolerance for a rounded size.
    const Font standard{7.8, false}; // Tahoma, 13 pixels high at 120 dpi
    for (const Control& c : Controls()) {
        SCOPED_TRACE(std::string(c.name));
        EXPECT_EQ(c.autoSize, autoSized.contains(c.name));
        EXPECT_EQ(c.alignment, aligned.contains(c.name) ? aligned.at(c.name) : TextAlignment::Left);
        EXPECT_EQ(c.font, ownFont.contains(c.name) ? ownFont.at(c.name) : standard);
        EXPECT_EQ(c.handCursor, c.name == "HomepageLabel");
    }
}

TEST(Layout, WindowAndControlIds) {
    // The page control ends at 16 + 540 = 556 across and 72 + 550 = 622 down, so this client area
    // leaves 18 to its right and 15 below it.
    EXPECT_EQ(kClientWidth, 574);
    EXPECT_EQ(kClientHeight, 637);
    EXPECT_EQ(kDesignDpi, 120);
    EXPECT_EQ(kWindowName, "BackupForm");
    EXPECT_EQ(kWindowCaption, u"Corvane Tool");

    // Win32 IDs: unique, and where a window's message handling can count on them.
    std::set<int> ids;
    for (const Control& c : Controls()) {
        // Stays clear of the small numbers that Windows gives to standard buttons, such as IDOK
        // (1) and IDCANCEL (2).
        EXPECT_GE(c.id, 1000) << c.name;
        // WM_COMMAND carries the control's ID in the low 16 bits of wParam, so a larger ID would
        // arrive cut off.
        EXPECT_LE(c.id, 0xFFFF) << c.name;
        // insert reports false in second when the ID is already in the set, so the failure names
        // the later of two controls that share one.
        EXPECT_TRUE(ids.insert(c.id).second) << c.name;
    }
    // Pins the start of the numbering. The two values fit a count from 1000 in the order of
    // creation, LogoLabel, HomepageLabel, PageControl, so a control put in before them would show
    // here.
    EXPECT_EQ(Get("LogoLabel").id, 1000);
    EXPECT_EQ(Get("PageControl").id, 1002);
}

// Compares each control with its parent only, never with its siblings. Some of those overlap by
// design: BackupPasswordCheckBox covers y 286 to 303, across the top edge of its group box at 294,
// where it takes the place of a caption.
TEST(Layout, ControlsFitInsideTheirParents) {
    for (const Control& c : Controls()) {
        SCOPED_TRACE(std::string(c.name));
        // Only the width and height of this are used, because a child's position already counts
        // from its parent's corner. RestoreButton, for example, reaches 416 + 100 = 516 of 532
        // across and 482 + 25 = 507 of 519 down.
        const Bounds area =
            c.parent.empty() ? Bounds{0, 0, kClientWidth, kClientHeight} : Get(c.parent).bounds;
        EXPECT_GE(c.bounds.x, 0);
        EXPECT_GE(c.bounds.y, 0);
        EXPECT_LE(c.bounds.x + c.bounds.width, area.width);
        EXPECT_LE(c.bounds.y + c.bounds.height, area.height);
    }
    // The progress bars lie under the progress texts, inside their groups.
    for (std::string_view bar : kProgressBars) {
        SCOPED_TRACE(std::string(bar));
        const Control& c = Get(bar);
        EXPECT_EQ(c.kind, ProgressBar);
        // Any parent other than the backup group selects RestoreLabel. The comparison of the
        // parents that follows then fails for a bar that sits in neither progress group.
        const Control& text =
            Get(c.parent == "BackupProgressGroupBox" ? "BackupLabel" : "RestoreLabel");
        EXPECT_EQ(text.parent, c.parent);
        // The texts end at 40 + 16 = 56 in a group 80 high, so a bar must start at 56 or lower and
        // has at most 24 left for its height.
        EXPECT_GE(c.bounds.y, text.bounds.y + text.bounds.height);
        EXPECT_EQ(c.tabOrder, kNone);
        EXPECT_TRUE(c.caption.empty());
    }
}

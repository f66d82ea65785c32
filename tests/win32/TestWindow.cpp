// The Windows program's window, driven from outside through its controls:
// its start state and layout, the tab order of both pages, the password
// check boxes, the Save and Open dialogs, the About text, the message boxes
// and the error boundary.

#include "TempFolder.h"
#include "WindowTest.h"
#include "flows/Texts.h"
#include "platform/Paths.h"
#include "platform/Utf8.h"

#include <cmath>
#include <commctrl.h>
#include <fstream>
#include <iostream>
#include <vector>

namespace texts = flows::texts;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

int ScreenDpi() {
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

int Scaled(int designPixels) {
    return static_cast<int>(std::lround(designPixels * ScreenDpi() / double(ui::kDesignDpi)));
}

RECT BoundsInParent(HWND control) {
    RECT bounds;
    GetWindowRect(control, &bounds);
    MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&bounds), 2);
    return bounds;
}

std::string Narrow(const std::u16string& text) {
    return platform::EncodeUtf8(text);
}

TEST_F(WindowTest, StartsAsLaidOut) {
    std::cout << "start to window: " << program->startTime().count() << " ms\n";
    const HWND window = program->window();
    wchar_t title[64] = {};
    GetWindowTextW(window, title, 64);
    EXPECT_STREQ(title, L"Corvane Tool");
    // A fixed border, no minimise or maximise button.
    const auto style = GetWindowLongPtrW(window, GWL_STYLE);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, Scaled(ui::kClientWidth));
    EXPECT_EQ(client.bottom, Scaled(ui::kClientHeight));

    for (const ui::Control& c : ui::Controls()) {
        SCOPED_TRACE(std::string(c.name));
        const HWND control = program->Control(c.name);
        const RECT bounds = BoundsInParent(control);
        // Auto-sized labels fit their captions; a right-aligned one keeps its right edge.
        if (c.autoSize && c.alignment == ui::TextAlignment::Right)
            EXPECT_NEAR(bounds.right, Scaled(c.bounds.x + c.bounds.width), 1);
        else
            EXPECT_NEAR(bounds.left, Scaled(c.bounds.x), 1);
        EXPECT_NEAR(bounds.top, Scaled(c.bounds.y), 1);
        if (!c.autoSize) {
            // Wider only where the caption needs it (CaptionsFitAtEveryDpi).
            EXPECT_GE(bounds.right - bounds.left, Scaled(c.bounds.width) - 1);
            if (c.caption.empty() && c.kind != ui::ControlKind::GroupBox) {
                EXPECT_NEAR(bounds.right - bounds.left, Scaled(c.bounds.width), 1);
            }
            EXPECT_NEAR(bounds.bottom - bounds.top, Scaled(c.bounds.height), 1);
        }
        // The start state: every control as the table has it, the first page showing.
        EXPECT_EQ(program->Enabled(c.name), c.enabled);
        if (c.kind != ui::ControlKind::TabPage && c.parent == "BackupTabSheet") {
            EXPECT_EQ(program->Visible(c.name), c.visible);
        }
        if (c.kind == ui::ControlKind::CheckBox) {
            EXPECT_EQ(program->Checked(c.name), c.checked);
        }
        if (c.name == "BackupLabel" || c.name == "RestoreLabel") {
            // Until the first run, the progress texts name the profiles folder.
            EXPECT_EQ(program->Text(c.name).rfind(u"Firefox profiles: ", 0), 0u);
        } else if (c.kind != ui::ControlKind::PageControl) {
            EXPECT_EQ(program->Text(c.name), c.caption);
        }
        if (c.kind == ui::ControlKind::Edit) {
            EXPECT_EQ(SendMessageW(control, EM_GETPASSWORDCHAR, 0, 0), c.passwordChar);
            if (c.maxLength > 0) {
                EXPECT_EQ(SendMessageW(control, EM_GETLIMITTEXT, 0, 0), c.maxLength);
            }
        }
    }
    EXPECT_EQ(program->ActivePage(), 0);
    EXPECT_TRUE(program->Visible("BackupTabSheet"));
    EXPECT_FALSE(program->Visible("RestoreTabSheet"));
    EXPECT_FALSE(program->Visible("AboutTabSheet"));
    EXPECT_EQ(program->Focus(), "PageControl");
}

// The system's dpi of the Wine prefix, as programs started from now on take
// it; the one before comes back at the end.
class SystemDpi {
public:
    explicit SystemDpi(DWORD dpi) {
        for (std::size_t i = 0; i < std::size(kKeys); ++i) {
            DWORD size = sizeof before_[i];
            had_[i] = RegGetValueW(kKeys[i].root, kKeys[i].path, L"LogPixels", RRF_RT_REG_DWORD,
                                   nullptr, &before_[i], &size) == ERROR_SUCCESS;
            Set(i, dpi);
        }
    }
    ~SystemDpi() {
        for (std::size_t i = 0; i < std::size(kKeys); ++i)
            if (had_[i])
                Set(i, before_[i]);
            else
                RegDeleteKeyValueW(kKeys[i].root, kKeys[i].path, L"LogPixels");
    }
    SystemDpi(const SystemDpi&) = delete;
    SystemDpi& operator=(const SystemDpi&) = delete;

private:
    struct Key {
        HKEY root;
        const wchar_t* path;
    };
    static inline const Key kKeys[] = {
        {HKEY_CURRENT_USER, L"Control Panel\\Desktop"},
        {HKEY_LOCAL_MACHINE,
         L"System\\CurrentControlSet\\Hardware Profiles\\Current\\Software\\Fonts"},
    };
    static void Set(std::size_t i, DWORD dpi) {
        RegSetKeyValueW(kKeys[i].root, kKeys[i].path, L"LogPixels", REG_DWORD, &dpi, sizeof dpi);
    }
    DWORD before_[2] = {};
    bool had_[2] = {};
};

// A text's width in the window's font (Tahoma, as the layout gives its
// size) at `dpi`, measured here, apart from the program.
int TextWidth(std::u16string_view text, double points, int dpi) {
    const HDC dc = CreateCompatibleDC(nullptr);
    const HFONT font =
        CreateFontW(-static_cast<int>(std::lround(points * dpi / 72.0)), 0, 0, 0, FW_NORMAL, FALSE,
                    FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                    DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Tahoma");
    const HGDIOBJ old = SelectObject(dc, font);
    const std::wstring wide(text.begin(), text.end());
    SIZE size{};
    GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    return size.cx;
}

bool Overlap(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

RECT DesignRect(const ui::Control& c) {
    return {c.bounds.x, c.bounds.y, c.bounds.x + c.bounds.width, c.bounds.y + c.bounds.height};
}

// Each caption whole in the font it is drawn with, at each dpi the window
// supports: a check box's square beside its text, a group box's caption in
// its top line, and the progress text cut in the middle to fit. Nothing
// grown over a neighbour or out of its parent.
TEST_F(WindowTest, CaptionsFitAtEveryDpi) {
    const std::u16string profiles =
        texts::ProfilesFolderShown(platform::FromPath(places.profiles()));
    for (const int dpi : {96, 120, 144, 192}) {
        SCOPED_TRACE(std::to_string(dpi) + " dpi");
        program.reset();
        const SystemDpi setting(static_cast<DWORD>(dpi));
        Start();
        RECT client;
        GetClientRect(program->window(), &client);
        ASSERT_EQ(client.right, std::lround(ui::kClientWidth * dpi / double(ui::kDesignDpi)));

        for (const ui::Control& c : ui::Controls()) {
            if (c.kind == ui::ControlKind::TabPage || c.kind == ui::ControlKind::PageControl ||
                c.kind == ui::ControlKind::StaticText || c.kind == ui::ControlKind::Edit)
                continue;
            SCOPED_TRACE(std::string(c.name));
            const HWND control = program->Control(c.name);
            RECT own;
            GetClientRect(control, &own);
            const std::u16string shown = program->Text(c.name);
            int need = TextWidth(shown, c.font.points, dpi);
            // The square, and the gap of half a "0" the text starts after.
            if (c.kind == ui::ControlKind::CheckBox)
                need += GetSystemMetricsForDpi(SM_CXMENUCHECK, static_cast<UINT>(dpi)) +
                        TextWidth(u"0", c.font.points, dpi) / 2;
            EXPECT_LE(need, own.right) << Narrow(shown);

            if (c.elideMiddle) {
                // The whole text where it fits; else its start and its end.
                if (TextWidth(profiles, c.font.points, dpi) <= own.right) {
                    EXPECT_EQ(shown, profiles);
                } else {
                    const std::size_t cut = shown.find(u'\u2026');
                    ASSERT_NE(cut, std::u16string::npos) << Narrow(shown);
                    EXPECT_EQ(profiles.rfind(shown.substr(0, cut), 0), 0u) << Narrow(shown);
                    EXPECT_TRUE(profiles.ends_with(shown.substr(cut + 1))) << Narrow(shown);
                }
            }

            // Inside its parent, over no earlier sibling it was not laid over by design.
            const RECT bounds = BoundsInParent(control);
            RECT parent;
            GetClientRect(GetParent(control), &parent);
            EXPECT_TRUE(bounds.left >= 0 && bounds.top >= 0 && bounds.right <= parent.right &&
                        bounds.bottom <= parent.bottom);
            for (const ui::Control* sibling : ui::ChildrenOf(c.parent)) {
                if (sibling == &c)
                    break;
                if (!Overlap(DesignRect(c), DesignRect(*sibling))) {
                    EXPECT_FALSE(Overlap(bounds, BoundsInParent(program->Control(sibling->name))))
                        << "over " << sibling->name;
                }
            }
        }
    }
}

// A screen reader names an edit box by the label right before it among its
// siblings, in the order of their stacking (a dialog's order of creation).
TEST_F(WindowTest, EachEditBoxFollowsTheLabelThatNamesIt) {
    for (const ui::Control& c : ui::Controls()) {
        if (c.kind != ui::ControlKind::Edit)
            continue;
        SCOPED_TRACE(std::string(c.name));
        const HWND control = program->Control(c.name);
        const ui::Control* label = ui::LabelOf(c);
        ASSERT_NE(label, nullptr);
        if (label->kind == ui::ControlKind::GroupBox) {
            // A file box is its group's first control and takes the group's title.
            EXPECT_EQ(GetParent(control), program->Control(label->name));
            EXPECT_EQ(GetWindow(control, GW_HWNDPREV), nullptr);
        } else {
            EXPECT_EQ(GetWindow(control, GW_HWNDPREV), program->Control(label->name));
        }
    }
    // What lies over an earlier sibling is stacked on top, so that it shows:
    // the password check box on its group's frame line.
    for (const char* name : {"BackupPasswordCheckBox", "RestorePasswordCheckBox"})
        EXPECT_EQ(GetWindow(program->Control(name), GW_HWNDPREV), nullptr) << name;
}

TEST_F(WindowTest, ArrowKeysMoveAmongTheBackupItems) {
    for (int i = 0; i < 3; ++i) // from the page control past the file box and the Save button
        program->PressKey(VK_TAB);
    ASSERT_TRUE(driver::WaitFor([&] { return program->Focus() == "AllPreferencesCheckBox"; }));
    // In the items' tab order, round at the ends; a tick never changes.
    const std::pair<WPARAM, const char*> steps[] = {
        {VK_DOWN, "AddonsCheckBox"},       {VK_RIGHT, "BookmarkCheckBox"},
        {VK_UP, "AddonsCheckBox"},         {VK_LEFT, "AllPreferencesCheckBox"},
        {VK_UP, "SavedPasswordsCheckBox"}, {VK_DOWN, "AllPreferencesCheckBox"},
    };
    for (const auto& [key, focus] : steps) {
        program->PressKey(key);
        EXPECT_TRUE(driver::WaitFor([&] { return program->Focus() == focus; }))
            << focus << " after key " << key << ", at " << program->Focus();
    }
    for (const ui::Control* item : ui::ChildrenOf("BackupItemsGroupBox"))
        EXPECT_TRUE(program->Checked(item->name)) << item->name;
}

TEST_F(WindowTest, CtrlKeysSwitchPages) {
    // The program's input shares this thread's keyboard state, so the Ctrl
    // and Shift keys are held here as a user holds them.
    const DWORD programThread = GetWindowThreadProcessId(program->window(), nullptr);
    ASSERT_TRUE(AttachThreadInput(GetCurrentThreadId(), programThread, TRUE));
    const auto hold = [](std::initializer_list<int> keys) {
        BYTE state[256] = {};
        GetKeyboardState(state);
        for (int key : {VK_CONTROL, VK_SHIFT})
            state[key] = 0;
        for (int key : keys)
            state[key] = 0x80;
        SetKeyboardState(state);
    };
    const struct {
        std::initializer_list<int> held;
        WPARAM key;
        int page;
    } steps[] = {
        {{VK_CONTROL}, VK_TAB, 1},   {{VK_CONTROL}, VK_NEXT, 2},
        {{VK_CONTROL}, VK_TAB, 0},   {{VK_CONTROL, VK_SHIFT}, VK_TAB, 2},
        {{VK_CONTROL}, VK_PRIOR, 1}, {{VK_CONTROL}, VK_PRIOR, 0},
    };
    for (const auto& step : steps) {
        hold(step.held);
        program->PressKey(step.key);
        EXPECT_TRUE(driver::WaitFor([&] { return program->ActivePage() == step.page; }))
            << "key " << step.key << ", page " << program->ActivePage();
        SendMessageW(program->window(), WM_NULL, 0, 0); // the key has been handled
        EXPECT_TRUE(program->Visible(step.page == 0   ? "BackupTabSheet"
                                     : step.page == 1 ? "RestoreTabSheet"
                                                      : "AboutTabSheet"));
    }
    hold({});
    AttachThreadInput(GetCurrentThreadId(), programThread, FALSE);
}

struct TabCase {
    const char* what;
    int page;
    const char* passwordCheckBox;   // ticked first, when given
    std::vector<std::string> order; // from the page control round to it again
};

TEST_F(WindowTest, TabMovesThroughThePageInItsOrder) {
    const std::vector<std::string> items = {
        "AllPreferencesCheckBox",  "AddonsCheckBox",      "BookmarkCheckBox",
        "BlocklistCheckBox",       "CookiesCheckBox",     "DownloadHistoryCheckBox",
        "ExtensionsCheckBox",      "FormHistoryCheckBox", "LocalstoreCheckBox",
        "mimeTypesCheckBox",       "ParentLockCheckBox",  "PermissionsCheckBox",
        "BrowsingHistoryCheckBox", "SearchCheckBox",      "SessionStoreCheckBox",
        "SavedPasswordsCheckBox"};
    auto backup = [&](std::vector<std::string> passwordPart) {
        std::vector<std::string> order{"PageControl", "BackupFileEdit", "BackupFileButton"};
        order.insert(order.end(), items.begin(), items.end());
        order.insert(order.end(), passwordPart.begin(), passwordPart.end());
        order.insert(order.end(), {"BackupButton", "PageControl"});
        return order;
    };
    const TabCase cases[] = {
        {"Backup page", 0, nullptr, backup({"BackupPasswordCheckBox"})},
        {"Backup page with a password", 0, "BackupPasswordCheckBox",
         backup({"BackupPasswordCheckBox", "BackupPasswordEdit1", "BackupPasswordEdit2"})},
        {"Restore page",
         1,
         nullptr,
         {"PageControl", "RestoreFileEdit", "RestoreFileButton", "RestoreButton",
          "RestorePasswordCheckBox", "PageControl"}},
        {"Restore page with a password",
         1,
         "RestorePasswordCheckBox",
         {"PageControl", "RestoreFileEdit", "RestoreFileButton", "RestoreButton",
          "RestorePasswordEdit", "RestorePasswordCheckBox", "PageControl"}},
    };
    for (const TabCase& c : cases) {
        SCOPED_TRACE(c.what);
        Start();
        program->ShowPage(c.page);
        if (c.passwordCheckBox)
            program->Click(c.passwordCheckBox);
        const auto tab = [&] {
            const std::string before = program->Focus();
            program->PressKey(VK_TAB);
            driver::WaitFor([&] { return program->Focus() != before; }, 2000ms);
        };
        // Round to the page control, then once more round, noting each stop.
        for (int i = 0; i < 40 && program->Focus() != "PageControl"; ++i)
            tab();
        ASSERT_EQ(program->Focus(), "PageControl");
        std::vector<std::string> visited{"PageControl"};
        for (std::size_t i = 1; i < c.order.size(); ++i) {
            tab();
            visited.push_back(program->Focus());
        }
        EXPECT_EQ(visited, c.order);
    }
}

struct PasswordCase {
    int page;
    const char* checkBox;
    std::vector<const char*> edits;
};

TEST_F(WindowTest, PasswordCheckBoxesSwitchTheirBoxes) {
    const PasswordCase cases[] = {
        {0, "BackupPasswordCheckBox", {"BackupPasswordEdit1", "BackupPasswordEdit2"}},
        {1, "RestorePasswordCheckBox", {"RestorePasswordEdit"}},
    };
    for (const PasswordCase& c : cases) {
        SCOPED_TRACE(c.checkBox);
        program->ShowPage(c.page);
        // Ticked by the mouse: the boxes come on and the focus goes into the first.
        program->Click(c.checkBox);
        for (const char* edit : c.edits) {
            EXPECT_TRUE(program->Enabled(edit));
            program->SetText(edit, u"secret");
        }
        EXPECT_EQ(program->Focus(), c.edits.front());
        // Unticked: off and cleared; the focus stays on the check box.
        program->Click(c.checkBox);
        for (const char* edit : c.edits) {
            EXPECT_FALSE(program->Enabled(edit));
            EXPECT_EQ(program->Text(edit), u"");
        }
        EXPECT_EQ(program->Focus(), c.checkBox);
        // The space bar does what the mouse does.
        program->PressKey(VK_SPACE);
        ASSERT_TRUE(driver::WaitFor([&] { return program->Checked(c.checkBox); }));
        EXPECT_TRUE(driver::WaitFor([&] { return program->Focus() == c.edits.front(); }));
        for (const char* edit : c.edits) {
            EXPECT_TRUE(program->Enabled(edit));
            EXPECT_EQ(program->Text(edit), u"");
        }
        // A password box takes 16 characters.
        program->SetText(c.edits.front(), u"");
        SendMessageW(program->Control(c.edits.front()), EM_REPLACESEL, FALSE,
                     reinterpret_cast<LPARAM>(L"12345678901234567890"));
        EXPECT_EQ(program->Text(c.edits.front()), u"1234567890123456");
    }
}

struct DialogCase {
    const char* button;
    const char* edit;
    std::u16string title;
    const char* typed; // into the dialog's name box
};

// The name box of a common file dialog: the combo box cmb13, or the edit box edt1.
HWND NameBox(HWND dialog) {
    if (const HWND combo = GetDlgItem(dialog, 0x47C))
        return combo;
    return GetDlgItem(dialog, 0x480);
}

std::u16string WindowText(HWND window) {
    wchar_t buffer[1024] = {};
    const auto length = SendMessageW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer));
    return std::u16string(reinterpret_cast<const char16_t*>(buffer),
                          static_cast<std::size_t>(length));
}

TEST_F(WindowTest, SaveAndOpenDialogsFillTheFileBoxes) {
    kit::TempFolder temp("corvane-dialogs");
    const DialogCase cases[] = {
        // A name without its extension gets "cvn".
        {"BackupFileButton", "BackupFileEdit", u"Save As", "chosen"},
        // A file that does not exist is taken.
        {"RestoreFileButton", "RestoreFileEdit", u"Open", "chosen.cvn"},
    };
    for (const DialogCase& c : cases) {
        SCOPED_TRACE(c.button);
        program->ShowPage(c.edit == std::string("BackupFileEdit") ? 0 : 1);
        program->SetText(c.edit, u"typed by hand");
        program->ClickLater(c.button);
        driver::Box dialog = program->WaitForBox(c.title);
        ASSERT_TRUE(dialog);
        // One file type.
        const HWND types = GetDlgItem(dialog.window, 0x470);
        ASSERT_TRUE(types);
        EXPECT_EQ(SendMessageW(types, CB_GETCOUNT, 0, 0), 1);
        EXPECT_EQ(WindowText(types), u"Corvane Files (*.cvn)");
        const fs::path chosen = temp / c.typed;
        const std::wstring name = chosen.wstring();
        SendMessageW(NameBox(dialog.window), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name.c_str()));
        dialog.Press(IDOK);
        const std::u16string expected = (temp / "chosen.cvn").u16string();
        EXPECT_TRUE(driver::WaitFor([&] { return program->Text(c.edit) == expected; }))
            << Narrow(program->Text(c.edit));

        // The next time the dialog offers that name, not the box's text; a
        // cancel changes nothing. Enter presses the button, which kept the focus.
        program->SetText(c.edit, u"typed again");
        ASSERT_TRUE(driver::WaitFor([&] { return program->Focus() == c.button; }));
        program->PressKey(VK_RETURN);
        dialog = program->WaitForBox(c.title);
        ASSERT_TRUE(dialog);
        EXPECT_NE(WindowText(NameBox(dialog.window)).find(u"chosen.cvn"), std::u16string::npos)
            << Narrow(WindowText(NameBox(dialog.window)));
        dialog.Press(IDCANCEL);
        ASSERT_TRUE(driver::WaitFor([&] { return !IsWindow(dialog.window); }));
        SendMessageW(program->window(), WM_NULL, 0, 0);
        EXPECT_EQ(program->Text(c.edit), u"typed again");
    }
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST_F(WindowTest, AboutShowsTheLicenceTextFromTheProgramFolder) {
    kit::TempFolder folder("corvane-about");
    driver::MakeProgramFolder(folder.path(), false);
    Start(folder.path());

    // No licence: nothing, and no message.
    program->ShowPage(2);
    EXPECT_EQ(program->Text("AboutStaticText"), u"");
    EXPECT_FALSE(program->OpenBox());

    // Put there: shown on the next visit, decoded by its byte-order mark,
    // every line ending in CR LF. "&&" stays as the static text shows it.
    const std::u16string licence = u"Corvane \u00a9 A && B\nsecond line\r\nthird";
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : licence)
        bytes += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    WriteBytes(folder / "license.txt", bytes);
    program->ShowPage(0);
    program->ShowPage(2);
    const std::u16string shown = u"Corvane \u00a9 A && B\r\nsecond line\r\nthird\r\n";
    EXPECT_EQ(program->Text("AboutStaticText"), shown);

    // Changed afterwards: the text stays.
    WriteBytes(folder / "license.txt", "changed");
    program->ShowPage(1);
    program->ShowPage(2);
    EXPECT_EQ(program->Text("AboutStaticText"), shown);
}

TEST_F(WindowTest, AnErrorThatEscapesAHandlerIsReportedAndTheWindowGoesOn) {
    kit::TempFolder folder("corvane-boundary");
    driver::MakeProgramFolder(folder.path());
    Start(folder.path());
    // The licence is held open by another program with no sharing: it cannot be read.
    const HANDLE held = CreateFileW((folder / "license.txt").wstring().c_str(), GENERIC_READ, 0,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    program->ShowPage(2);
    const driver::Box box = program->WaitForBox(texts::kProgramTitle);
    CloseHandle(held);
    ASSERT_TRUE(box);
    EXPECT_NE(box.text.find(u"license.txt"), std::u16string::npos) << Narrow(box.text);
    EXPECT_EQ(box.ButtonText(IDOK), texts::kOkButton);
    box.Press(IDOK);
    ASSERT_TRUE(driver::WaitFor([&] { return !IsWindow(box.window); }));
    EXPECT_EQ(program->Text("AboutStaticText"), u"");
    // The next visit tries again.
    program->ShowPage(1);
    program->ShowPage(2);
    EXPECT_NE(program->Text("AboutStaticText"), u"");
}

TEST_F(WindowTest, BoxesHaveTheirKindsTitlesAndButtons) {
    // A refusal: Information, with the single button No.
    program->ClickLater("BackupButton");
    driver::Box box = program->WaitForBox(u"Information");
    ASSERT_TRUE(box);
    EXPECT_EQ(box.text, texts::kBackupNoFileName);
    EXPECT_EQ(box.ButtonText(IDOK), texts::kNoButton);
    EXPECT_EQ(box.ButtonText(IDYES), u"");
    // The window is locked out while a box is open, and not by the operation.
    EXPECT_FALSE(IsWindowEnabled(program->window()));
    box.Press(IDOK);
    ASSERT_TRUE(driver::WaitFor([&] { return !IsWindow(box.window); }));
    EXPECT_TRUE(program->Enabled("PageControl"));

    // A question: Confirm, with Yes and No.
    const kit::TempFolder temp("corvane-boxes");
    const fs::path existing = temp / "old.cvn";
    WriteBytes(existing, "old");
    program->SetText("BackupFileEdit", existing.u16string());
    program->ClickLater("BackupButton");
    box = program->WaitForBox(u"Confirm");
    ASSERT_TRUE(box);
    EXPECT_EQ(box.text, u"The output file \"" + existing.u16string() +
                            u"\" exists, do you want to overwrite it?");
    EXPECT_EQ(box.ButtonText(IDYES), texts::kYesButton);
    EXPECT_EQ(box.ButtonText(IDNO), texts::kNoButton);
    box.Press(IDNO);
    ASSERT_TRUE(driver::WaitFor([&] { return !IsWindow(box.window); }));
    SendMessageW(program->window(), WM_NULL, 0, 0);
    // Refused before any run: the progress text still names the profiles folder.
    EXPECT_EQ(program->Text("BackupLabel").rfind(u"Firefox profiles: ", 0), 0u);
}

} // namespace

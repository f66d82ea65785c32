#pragma once
// The window as its buttons' handlers see it: the controls a press reads
// and drives (FormFlows.h). The flows themselves never see it: they take a
// request and talk to a FrontEnd, which FormFront puts on the window. Each
// window (Qt on Linux, Win32 on Windows) implements this interface, so both
// run the same handlers. Controls are named as in the layout table
// (ui/Layout.h).

#include "firefox/BackupItems.h"
#include "flows/Boxes.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace flows {

// The pages of the page control, by their index.
enum Page : int { kNoPage = -1, kBackupPage = 0, kRestorePage = 1, kAboutPage = 2 };

// A backup item's check box: the kind of data it stands for, and whether
// the backup takes it.
struct ItemCheckBox {
    std::string control;
    firefox::ItemKind kind;
    bool ticked = true;
};

class Form {
public:
    virtual ~Form() = default;

    // A control's text (caption of a label or button, contents of an edit box).
    virtual std::u16string Text(std::string_view control) const = 0;
    virtual void SetText(std::string_view control, const std::u16string& text) = 0;
    virtual bool Checked(std::string_view control) const = 0;
    virtual void SetChecked(std::string_view control, bool checked) = 0;
    // The control's own enabled setting, whatever its parents.
    virtual bool OwnEnabled(std::string_view control) const = 0;
    // An edit box also takes the colour that goes with the state (window
    // colour or button face) and is repainted at once, so that the change
    // shows even while no window messages are handled.
    virtual void SetEnabled(std::string_view control, bool enabled) = 0;

    // In the group's order, which is the order of their kinds.
    virtual std::vector<ItemCheckBox> BackupItems() const = 0;

    virtual int ActivePage() const = 0;
    // The control that has, or last had, the focus within the window.
    virtual std::string FocusedControl() const = 0;
    virtual void SetFocus(std::string_view control) = 0;

    // A modal box titled by its kind; the button pressed, None when it was
    // closed otherwise.
    virtual BoxButton ShowMessage(BoxKind kind, const std::u16string& text, BoxButtons buttons) = 0;

    // The progress bar of a page: a percentage shows it, nothing hides it.
    virtual void SetProgressBar(std::string_view control, std::optional<int> percent) = 0;
    virtual void SetBusyCursor(bool busy) = 0;
    // Handles every waiting window message.
    virtual void ProcessMessages() = 0;
};

} // namespace flows

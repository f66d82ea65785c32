#pragma once
// The Save and Open dialogs: the system's common file dialogs with the one
// file type "Corvane Files (*.cvn)" and the default extension "cvn". Each
// remembers the name last chosen in it and offers it the next time.

#include <string>
#include <windows.h>

namespace ui::win32 {

class FileDialog {
public:
    enum class Mode { Save, Open };

    explicit FileDialog(Mode mode) : mode_(mode) {}

    // Shows the dialog modally; on confirmation FileName holds the chosen
    // full path and true is returned. A cancelled dialog changes nothing.
    bool Execute(HWND owner);

    std::u16string FileName; // offered on opening, the choice afterwards

private:
    Mode mode_;
};

} // namespace ui::win32

#include "FileDialog.h"

#include "Text.h"

#include <commdlg.h>

namespace ui::win32 {

bool FileDialog::Execute(HWND owner) {
    // Room for a long path: the file boxes take names of any length.
    std::wstring name(32768, L'\0');
    std::copy(FileName.begin(), FileName.begin() + std::min<std::size_t>(FileName.size(), 32767),
              name.begin());

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = L"Corvane Files (*.cvn)\0*.cvn\0";
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = name.data();
    dialog.nMaxFile = static_cast<DWORD>(name.size());
    dialog.lpstrDefExt = L"cvn";
    // Nothing else: the Save dialog does not ask about an existing file (the
    // backup asks, once the name is final) and the Open dialog takes a name
    // that does not exist (the restore checks it).
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING;
    const BOOL chosen = mode_ == Mode::Save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
    if (!chosen)
        return false;
    FileName = FromWide(name.c_str(), wcslen(name.c_str()));
    return true;
}

} // namespace ui::win32

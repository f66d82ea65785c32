#include "ErrorBoundary.h"

#include "MessageBox.h"
#include "platform/Utf8.h"

#include <exception>

namespace ui::win32 {

void RunGuarded(HWND owner, const std::function<void()>& handler) {
    std::u16string description;
    try {
        handler();
        return;
    } catch (const std::exception& error) {
        description = platform::DecodeUtf8(error.what());
    } catch (...) {
        description = u"An unknown error occurred.";
    }
    ShowMessageBox(owner, BoxKind::Error, u"Corvane Tool", description, BoxButton::OK);
}

} // namespace ui::win32

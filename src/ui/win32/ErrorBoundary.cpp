/*
 * Runs a handler and turns an escaping exception into an error box over the owner, with its what()
 * text decoded from UTF-8 or, for other types, a fixed description.
 */
#include "ErrorBoundary.h"

#include "MessageBox.h"
#include "flows/Texts.h"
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
        description = flows::texts::kUnknownError;
    }
    ShowMessageBox(owner, BoxKind::Error, flows::texts::kProgramTitle, description,
                   BoxButton::OK);
}

} // namespace ui::win32

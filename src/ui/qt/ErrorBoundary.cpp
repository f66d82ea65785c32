/*
 * Runs the handler and returns silently if nothing is thrown; a std::exception is described by its
 * what() read as UTF-8, anything else by a fixed text.
 */
#include "ErrorBoundary.h"

#include "MessageBox.h"
#include "flows/Texts.h"

#include <exception>

void RunGuarded(const std::function<void()>& handler) {
    QString description;
    try {
        handler();
        return;
    } catch (const std::exception& error) {
        description = QString::fromUtf8(error.what());
    } catch (...) {
        description = QString::fromStdU16String(flows::texts::kUnknownError);
    }
    ShowMessageBox(BoxKind::Error, QString::fromStdU16String(flows::texts::kProgramTitle),
                   description, BoxButton::OK);
}

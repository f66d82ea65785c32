#include "ErrorBoundary.h"

#include "MessageBox.h"

#include <exception>

void RunGuarded(const std::function<void()>& handler) {
    QString description;
    try {
        handler();
        return;
    } catch (const std::exception& error) {
        description = QString::fromUtf8(error.what());
    } catch (...) {
        description = QStringLiteral("An unknown error occurred.");
    }
    ShowMessageBox(BoxKind::Error, QStringLiteral("Corvane Tool"), description, BoxButton::OK);
}

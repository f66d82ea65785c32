// Corvane Tool: saves and restores Firefox profiles with 7-Zip.

#include "cli/ConsoleMain.h"
#include "platform/Utf8.h"
#include "ui/qt/BackupForms.h"

#include <QApplication>
#include <QIcon>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// Without a display Qt's platform plugin ends the program by abort(): no
// window can open where neither X11 nor Wayland is named. A platform chosen
// by name (QT_QPA_PLATFORM) is Qt's to judge.
bool CanOpenWindow() {
    return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM");
}

} // namespace

int main(int argc, char* argv[]) {
    // With arguments it is the command line, which needs no display.
    if (argc > 1) {
        std::vector<std::u16string> arguments;
        for (int i = 1; i < argc; ++i)
            arguments.push_back(platform::DecodeUtf8(argv[i], platform::BrokenUnits::Keep));
        return cli::RunCommandLine(arguments);
    }
    if (!CanOpenWindow())
        return cli::TellNoDisplay();
    int argumentCount = std::min(argc, 1);
    QApplication application(argumentCount, argv);
    QApplication::setApplicationName(QStringLiteral("Corvane Tool"));
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);

    TBackupForm form;
    form.show();
    // A restore that a killed run left half done is ended before anything else.
    form.FinishInterruptedRestore();
    return QApplication::exec();
}

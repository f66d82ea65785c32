// Corvane Tool: saves and restores Firefox profiles with 7-Zip.

#include "platform/Utf8.h"
#include "cli/ConsoleMain.h"
#include "ui/qt/BackupForms.h"

#include <QApplication>
#include <QIcon>
#include <algorithm>
#include <string>
#include <vector>

int main(int argc, char* argv[]) {
    // With arguments it is the command line, which needs no display.
    if (argc > 1) {
        std::vector<std::u16string> arguments;
        for (int i = 1; i < argc; ++i)
            arguments.push_back(platform::DecodeUtf8(argv[i], platform::BrokenUnits::Keep));
        return cli::RunCommandLine(arguments);
    }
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

// Corvane Tool: saves and restores Firefox profiles with 7-Zip.

#include "ui/qt/BackupForms.h"

#include <QApplication>
#include <QIcon>
#include <algorithm>

int main(int argc, char* argv[]) {
    // The program takes no command-line parameters; only its own name goes on.
    int argumentCount = std::min(argc, 1);
    QApplication application(argumentCount, argv);
    QApplication::setApplicationName(QStringLiteral("Corvane Tool"));
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);

    TBackupForm form;
    form.show();
    // A restore that a killed run left half done is settled before anything else.
    form.FinishInterruptedRestore();
    return QApplication::exec();
}

// Writes a PNG of each page of the window, drawn offscreen:
//   page-pictures OUTPUT-FOLDER

#include "BackupForms.h"

#include <QApplication>
#include <QDir>
#include <QTabWidget>

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    TBackupForm form;
    form.show();
    auto* pages = form.findChild<QTabWidget*>(QStringLiteral("PageControl"));
    const char* names[] = {"backup", "restore", "about"};
    for (int page = 0; page < 3; ++page) {
        pages->setCurrentIndex(page);
        QApplication::processEvents();
        if (!form.grab().save(out.filePath(QStringLiteral("%1.png").arg(names[page]))))
            return 1;
    }
    return 0;
}

// Writes a PNG of each page of the window, drawn offscreen, named after the
// page and the suffix given (QT_FONT_DPI sets the dpi it is drawn at):
//   page-pictures OUTPUT-FOLDER [SUFFIX]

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
    const QString suffix = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const char* names[] = {"backup", "restore", "about"};
    for (int page = 0; page < 3; ++page) {
        pages->setCurrentIndex(page);
        QApplication::processEvents();
        if (!form.grab().save(out.filePath(QStringLiteral("%1%2.png").arg(names[page], suffix))))
            return 1;
    }
    return 0;
}

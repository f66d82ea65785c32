/*
 * Both ways of asking, the installed answerer and a QFileDialog made anew for each call, end in
 * one optional name, so what follows a choice or a cancel is the same for tests and users.
 */
#include "FileDialog.h"

#include <QFileDialog>

const QString FileDialog::kFilter = QStringLiteral("Corvane Files (*.cvn)");
const QString FileDialog::kDefaultExt = QStringLiteral("cvn");

namespace {
// A static inside the function is built on first use, so an answerer can be installed whatever the
// order in which other statics are initialised.
FileDialog::Answerer& TestAnswerer() {
    static FileDialog::Answerer answerer;
    return answerer;
}
} // namespace

FileDialog::FileDialog(Mode mode) : mode_(mode) {}

bool FileDialog::Execute(QWidget* parent) {
    std::optional<QString> chosen;
    if (TestAnswerer()) {
        chosen = TestAnswerer()(mode_, FileName);
    } else {
        QFileDialog dialog(parent);
        dialog.setAcceptMode(mode_ == Mode::Save ? QFileDialog::AcceptSave
                                                 : QFileDialog::AcceptOpen);
        // The Open dialog accepts a name that does not exist: the restore checks it.
        dialog.setFileMode(QFileDialog::AnyFile);
        // The backup asks about overwriting itself, once the name is final.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        dialog.setNameFilter(kFilter);
        // Added to a typed name that has no suffix: "daily" comes back as "daily.cvn".
        dialog.setDefaultSuffix(kDefaultExt);
        if (!FileName.isEmpty())
            dialog.selectFile(FileName);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().constFirst();
    }
    if (!chosen)
        return false;
    FileName = *chosen;
    return true;
}

void FileDialog::SetAnswerer(Answerer answerer) {
    TestAnswerer() = std::move(answerer);
}

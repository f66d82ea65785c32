#pragma once
// The Save and Open dialogs. Each remembers the name last chosen in it and
// offers it the next time. Tests install an answerer in place of the user.

#include <QString>
#include <functional>
#include <optional>

class QWidget;

class FileDialog {
public:
    enum class Mode { Save, Open };

    explicit FileDialog(Mode mode);

    // Shows the dialog modally; on confirmation FileName holds the chosen
    // full path and true is returned. A cancelled dialog changes nothing.
    bool Execute(QWidget* parent);

    QString FileName; // offered on opening, the choice afterwards

    static const QString kFilter;     // "Corvane Files (*.cvn)"
    static const QString kDefaultExt; // "cvn"

    // Tests: the answerer sees the mode and the offered name and returns the
    // chosen name, or nothing for a cancel. Empty function: real dialogs.
    using Answerer = std::function<std::optional<QString>(Mode, const QString& offered)>;
    static void SetAnswerer(Answerer answerer);

private:
    Mode mode_;
};

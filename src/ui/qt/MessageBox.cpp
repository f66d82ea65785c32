/*
 * Shows a modal Qt box and returns which of the offered buttons was pressed, or hands the same box
 * to an installed answerer and shows nothing. The overload without a title looks one up by kind
 * and calls the other, so both pass the one check for an answerer.
 */
#include "MessageBox.h"

#include "flows/Texts.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

// A function-local static is constructed on first use, so an answerer can be installed even while
// other statics are still being initialised.
BoxAnswerer& Answerer() {
    static BoxAnswerer answerer;
    return answerer;
}

QString ToQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

QMessageBox::Icon IconOf(BoxKind kind) {
    switch (kind) {
    case BoxKind::Error:
        return QMessageBox::Critical;
    case BoxKind::Information:
        return QMessageBox::Information;
    case BoxKind::Confirmation:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

} // namespace

BoxButton ShowMessageBox(BoxKind kind, const QString& text, BoxButtons buttons) {
    return ShowMessageBox(kind, ToQString(flows::texts::BoxTitle(kind)), text, buttons);
}

BoxButton ShowMessageBox(BoxKind kind, const QString& title, const QString& text,
                         BoxButtons buttons) {
    if (Answerer())
        return Answerer()(ShownBox{kind, title, text, buttons});

    QMessageBox box(IconOf(kind), title, text, QMessageBox::NoButton, QApplication::activeWindow());
    struct Choice {
        BoxButton button;
        const char16_t* caption;
        QMessageBox::ButtonRole role;
    };
    using namespace flows::texts;
    const Choice choices[] = {{BoxButton::OK, kOkButton, QMessageBox::AcceptRole},
                              {BoxButton::Yes, kYesButton, QMessageBox::YesRole},
                              {BoxButton::No, kNoButton, QMessageBox::NoRole}};
    // The box reports the clicked widget, so each one is kept with the BoxButton it stands for.
    QList<std::pair<QAbstractButton*, BoxButton>> added;
    for (const Choice& choice : choices) {
        if (!buttons.Has(choice.button))
            continue;
        QPushButton* widget = box.addButton(ToQString(choice.caption), choice.role);
        added.append({widget, choice.button});
        // DefaultNo is a flag beside the buttons: Yes, No and DefaultNo together add two buttons,
        // with No as the default.
        if (choice.button == BoxButton::No && buttons.Has(BoxButton::DefaultNo))
            box.setDefaultButton(widget);
    }
    box.exec();
    for (const auto& [widget, button] : added)
        if (box.clickedButton() == widget)
            return button;
    return BoxButton::None;
}

void SetMessageBoxAnswerer(BoxAnswerer answerer) {
    Answerer() = std::move(answerer);
}

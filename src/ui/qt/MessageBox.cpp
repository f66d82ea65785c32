#include "MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

BoxAnswerer& Answerer() {
    static BoxAnswerer answerer;
    return answerer;
}

QString TitleOf(BoxKind kind) {
    switch (kind) {
    case BoxKind::Error:
        return QStringLiteral("Error");
    case BoxKind::Information:
        return QStringLiteral("Information");
    case BoxKind::Confirmation:
        return QStringLiteral("Confirm");
    }
    return {};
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
    return ShowMessageBox(kind, TitleOf(kind), text, buttons);
}

BoxButton ShowMessageBox(BoxKind kind, const QString& title, const QString& text,
                         BoxButtons buttons) {
    if (Answerer())
        return Answerer()(ShownBox{kind, title, text, buttons});

    QMessageBox box(IconOf(kind), title, text, QMessageBox::NoButton, QApplication::activeWindow());
    struct Choice {
        BoxButton button;
        const char* caption;
        QMessageBox::ButtonRole role;
    };
    const Choice choices[] = {{BoxButton::OK, "OK", QMessageBox::AcceptRole},
                              {BoxButton::Yes, "&Yes", QMessageBox::YesRole},
                              {BoxButton::No, "&No", QMessageBox::NoRole}};
    QList<std::pair<QAbstractButton*, BoxButton>> added;
    for (const Choice& choice : choices)
        if (buttons.Has(choice.button))
            added.append(
                {box.addButton(QString::fromLatin1(choice.caption), choice.role), choice.button});
    box.exec();
    for (const auto& [widget, button] : added)
        if (box.clickedButton() == widget)
            return button;
    return BoxButton::None;
}

void SetMessageBoxAnswerer(BoxAnswerer answerer) {
    Answerer() = std::move(answerer);
}

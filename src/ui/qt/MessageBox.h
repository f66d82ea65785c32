#pragma once
// The one way the Qt window shows a message box. Tests install an answerer
// that records each box and presses a button instead of the user.

#include "flows/Form.h"

#include <QString>
#include <functional>

using flows::BoxButton;
using flows::BoxButtons;
using flows::BoxKind;

struct ShownBox {
    BoxKind kind;
    QString title;
    QString text;
    BoxButtons buttons;
};

// Shows a modal box titled by its kind ("Error", "Information", "Confirm")
// and returns the button pressed; BoxButton::None when it was closed otherwise.
BoxButton ShowMessageBox(BoxKind kind, const QString& text, BoxButtons buttons);

// The same with a title of its own: the application's report of an error
// that escaped a handler is titled with the application's name.
BoxButton ShowMessageBox(BoxKind kind, const QString& title, const QString& text,
                         BoxButtons buttons);

// Tests: every box goes to the answerer instead of the screen. Pass an empty
// function to show real boxes again.
using BoxAnswerer = std::function<BoxButton(const ShownBox&)>;
void SetMessageBoxAnswerer(BoxAnswerer answerer);

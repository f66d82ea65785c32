// The form's members over the Qt widgets: the flows name a control, and
// these find it and read or change it in the way its kind needs.
#include "BackupForms.h"
#include "ElidedLabel.h"
#include "MessageBox.h"
#include "ui/Layout.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <stdexcept>

namespace {

QString ToQString(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

// Shows "&x" as an underlined x and "&&" as one ampersand, as a static text
// with accelerator characters does; everything else stays as it is.
QString AcceleratorMarkup(const QString& text) {
    // An empty text stays empty instead of becoming an empty block of markup.
    if (text.isEmpty())
        return text;
    QString html;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // The character after the ampersand is consumed with it: "&Save && quit" shows an
        // underlined S and one ampersand. A lone ampersand at the very end has no character to
        // mark and is dropped.
        if (c == u'&' && i + 1 < text.size()) {
            ++i;
            const QString next = QString(text[i]).toHtmlEscaped();
            html += text[i] == u'&' ? next : QStringLiteral("<u>%1</u>").arg(next);
        } else if (c == u'\r' || c == u'\n') {
            // A carriage return with its line feed counts as one line break, not two.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            html += QStringLiteral("<br>");
        } else if (c != u'&') {
            // Escaped, so that a "<" in a path or name is shown and not read as a tag.
            html += QString(c).toHtmlEscaped();
        }
    }
    // Rich text would otherwise collapse runs of spaces into one.
    return QStringLiteral("<div style=\"white-space: pre-wrap\">%1</div>").arg(html);
}

// A static text shows its text as markup and keeps the text itself here.
constexpr char kPlainText[] = "plainText";

// Asks the layout table, because a Label and a StaticText are both QLabel widgets and cannot be
// told apart by their class.
bool IsStaticText(std::string_view control) {
    const ui::Control* row = ui::FindControl(control);
    return row && row->kind == ui::ControlKind::StaticText;
}

} // namespace

// Never returns null, so the members below use the result unchecked. An unknown name throws, and
// inside a guarded handler that becomes an error box.
QWidget* TBackupForm::Control(std::string_view name) const {
    QWidget* control = controls_.Widget(name);
    if (!control)
        throw std::logic_error("No control named " + std::string(name));
    return control;
}

// The order of the tests matters. A static text comes first because its widget holds markup, and
// the ElidedLabel comes before QLabel, its base class, which would answer with the shortened text.
// A widget of no listed kind gives an empty text.
std::u16string TBackupForm::Text(std::string_view control) const {
    QWidget* widget = Control(control);
    if (IsStaticText(control))
        return widget->property(kPlainText).toString().toStdU16String();
    if (auto* elided = qobject_cast<ui::qt::ElidedLabel*>(widget))
        return elided->FullText().toStdU16String();
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->text().toStdU16String();
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text().toStdU16String();
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text().toStdU16String();
    if (auto* group = qobject_cast<QGroupBox*>(widget))
        return group->title().toStdU16String();
    return {};
}

// Tests in the same order as Text, so that what is set here is read back unchanged: a static text
// stores the plain text beside its markup, and an elided label keeps the whole text beside the cut
// one.
void TBackupForm::SetText(std::string_view control, const std::u16string& text) {
    QWidget* widget = Control(control);
    if (auto* label = qobject_cast<QLabel*>(widget); label && IsStaticText(control)) {
        label->setProperty(kPlainText, ToQString(text));
        label->setText(AcceleratorMarkup(ToQString(text)));
    } else if (auto* elided = qobject_cast<ui::qt::ElidedLabel*>(widget))
        elided->SetFullText(ToQString(text));
    else if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->setText(ToQString(text));
    else if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(ToQString(text));
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setText(ToQString(text));
    else if (auto* group = qobject_cast<QGroupBox*>(widget))
        group->setTitle(ToQString(text));
}

// Answers false for a control that is not a button or check box.
bool TBackupForm::Checked(std::string_view control) const {
    auto* box = qobject_cast<QAbstractButton*>(Control(control));
    return box && box->isChecked();
}

void TBackupForm::SetChecked(std::string_view control, bool checked) {
    if (auto* box = qobject_cast<QAbstractButton*>(Control(control)))
        box->setChecked(checked);
}

// Qt sets this attribute when the control itself is disabled, so a check box inside a disabled
// group box still answers true unless it was disabled on its own.
bool TBackupForm::OwnEnabled(std::string_view control) const {
    // isEnabled() answers for the parents too.
    return !Control(control)->testAttribute(Qt::WA_ForceDisabled);
}

void TBackupForm::SetEnabled(std::string_view control, bool enabled) {
    QWidget* widget = Control(control);
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        SetEditEnabled(edit, enabled);
    else
        widget->setEnabled(enabled);
}

std::vector<flows::ItemCheckBox> TBackupForm::BackupItems() const {
    return ui::BackupItemsOf(*this);
}

int TBackupForm::ActivePage() const {
    return PageControl->currentIndex();
}

// Asks the window, not the application, so the answer holds while another window is active. The
// builder sets the object names from the table, so a name returned here can be passed back to
// SetFocus; it is empty when no child has the focus.
std::string TBackupForm::FocusedControl() const {
    const QWidget* focused = focusWidget();
    return focused ? focused->objectName().toStdString() : std::string();
}

void TBackupForm::SetFocus(std::string_view control) {
    Control(control)->setFocus();
}

flows::BoxButton TBackupForm::ShowMessage(flows::BoxKind kind, const std::u16string& text,
                                               flows::BoxButtons buttons) {
    return ShowMessageBox(kind, ToQString(text), buttons);
}

// No percentage hides the bar; 0 shows it empty. A control that is not a progress bar is left
// alone.
void TBackupForm::SetProgressBar(std::string_view control, std::optional<int> percent) {
    auto* bar = qobject_cast<QProgressBar*>(Control(control));
    if (!bar)
        return;
    if (!percent) {
        bar->hide();
        return;
    }
    bar->setRange(0, 100);
    bar->setValue(*percent);
    bar->show();
}

// Override cursors form a stack, so each call with true needs its own call with false before the
// normal cursor returns.
void TBackupForm::SetBusyCursor(bool busy) {
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

// Delivers waiting input as well as paint events, so other handlers may run before this returns.
void TBackupForm::ProcessMessages() {
    QCoreApplication::processEvents();
}

void TBackupForm::SetEditEnabled(QLineEdit* edit, bool enabled) {
    edit->setEnabled(enabled);
    // The colour is taken afresh from the application's palette, since an earlier call has already
    // overwritten the edit box's own Base.
    const QPalette system = QApplication::palette();
    QPalette palette = edit->palette();
    const QColor colour =
        system.color(QPalette::Active, enabled ? QPalette::Base : QPalette::Button);
    // Set in all three groups, so that the background depends on the enabled argument alone and
    // not on whether the window is active.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Base, colour);
    edit->setPalette(palette);
    edit->repaint();
}

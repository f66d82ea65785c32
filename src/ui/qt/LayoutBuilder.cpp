/*
 * Builds the widget tree from the layout table and afterwards widens what its captions do not fit.
 * BuildLayout sets up the window, then lets a Builder create the widgets depth first and record
 * them by name in LayoutWidgets. Its later passes, for password characters, labels and tab order,
 * look the widgets up there and so must follow the creation. FitCaptions works on a finished tree:
 * it widens the controls by their measured captions first, then the group boxes around them.
 */
#include "LayoutBuilder.h"

#include "ElidedLabel.h"
#include "ui/Layout.h"

#include <QCheckBox>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTabWidget>
#include <QVariant>
#include <algorithm>
#include <cmath>

namespace ui::qt {
namespace {

QString ToQString(std::u16string_view text) {
    return QStringView(text.data(), static_cast<qsizetype>(text.size())).toString();
}

QString ToQString(std::string_view name) {
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

// The parent passed in owns the new widget. A tab page alone starts without an owner and gets one
// when Builder adds it to its page control.
QWidget* CreateWidget(const Control& c, QWidget* parent) {
    const QString caption = ToQString(c.caption);
    switch (c.kind) {
    case ControlKind::Label:
    case ControlKind::StaticText: {
        // An elided label returns early: it keeps plain text and no wrapping, which its
        // constructor set and eliding relies on.
        if (c.elideMiddle) {
            auto* label = new ElidedLabel(parent);
            label->SetFullText(caption);
            if (c.alignment == TextAlignment::Centre)
                label->setAlignment(Qt::AlignCenter);
            return label;
        }
        auto* label = new QLabel(parent);
        label->setText(caption);
        if (c.kind == ControlKind::StaticText) {
            // The window writes its text as rich text, to underline accelerators.
            label->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
            label->setWordWrap(true);
            label->setTextFormat(Qt::RichText);
            if (c.tabOrder >= 0)
                label->setFocusPolicy(Qt::TabFocus);
        }
        // Centring applies in both directions and replaces the top left alignment given to a
        // static text above.
        if (c.alignment == TextAlignment::Centre)
            label->setAlignment(Qt::AlignCenter);
        else if (c.alignment == TextAlignment::Right)
            label->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
        return label;
    }
    case ControlKind::PageControl:
        return new QTabWidget(parent);
    case ControlKind::TabPage:
        return new QWidget(); // the page control takes it once its children stand
    case ControlKind::GroupBox:
        return new QGroupBox(caption, parent);
    case ControlKind::Edit: {
        auto* edit = new QLineEdit(parent);
        edit->setText(caption);
        if (c.maxLength > 0)
            edit->setMaxLength(c.maxLength);
        if (c.passwordChar != 0)
            edit->setEchoMode(QLineEdit::Password); // its character once the tree stands
        return edit;
    }
    case ControlKind::Button: {
        auto* button = new QPushButton(caption, parent);
        button->setAutoDefault(false); // Enter presses no button
        return button;
    }
    case ControlKind::CheckBox: {
        auto* box = new QCheckBox(caption, parent);
        box->setChecked(c.checked);
        return box;
    }
    case ControlKind::ProgressBar: {
        auto* bar = new QProgressBar(parent);
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
        return bar;
    }
    }
    return nullptr;
}

// Creates widgets at one scale and records them in the caller's map, which it holds by reference
// and which must outlive it.
class Builder {
public:
    Builder(double scale, std::map<std::string, QWidget*, std::less<>>& widgets)
        : scale_(scale), widgets_(widgets) {}

    // Creates the children of `parentName` inside `parent`, depth first, as
    // the table lists them.
    void Children(std::string_view parentName, QWidget* parent) {
        for (const Control* c : ChildrenOf(parentName)) {
            QWidget* widget = CreateWidget(*c, parent);
            widget->setObjectName(ToQString(c->name));
            // Names must be unique in the table: emplace keeps the first widget under a name, and
            // a second one could not be found by it.
            widgets_.emplace(c->name, widget);
            // A tab page gets no bounds, because the tab widget sizes its pages itself.
            if (c->kind != ControlKind::TabPage)
                widget->setGeometry(Scaled(c->bounds.x), Scaled(c->bounds.y),
                                    Scaled(c->bounds.width), Scaled(c->bounds.height));
            Settings(*c, widget);
            Children(c->name, widget);
            // Set after the recursion, when the pages have been added; before it there is no page
            // to select.
            if (c->kind == ControlKind::PageControl)
                static_cast<QTabWidget*>(widget)->setCurrentIndex(0);
            // The cast checks nothing, so a tab page must stand directly under a page control in
            // the table.
            if (c->kind == ControlKind::TabPage)
                static_cast<QTabWidget*>(parent)->addTab(widget, ToQString(c->caption));
        }
    }

    // Each value is rounded on its own, so edges can shift by a pixel: at 1.25, x 7 and width 10
    // become 9 and 13, a right edge at 22, while 17 scaled at once gives 21.
    int Scaled(int designPixels) const { return qRound(designPixels * scale_); }

private:
    static void Settings(const Control& c, QWidget* widget) {
        if (c.autoSize)
            widget->setProperty("autoSize", true);
        // A control with the table's default font gets none of its own and inherits the window's,
        // which BuildLayout sets before any child exists.
        if (c.font != Font{}) {
            QFont font = TahomaFont(c.font.points);
            font.setUnderline(c.font.underline);
            widget->setFont(font);
        }
        if (c.handCursor)
            widget->setCursor(Qt::PointingHandCursor);
        // Only the hidden case is set; a child left alone appears together with its window.
        if (!c.visible)
            widget->setVisible(false);
        if (!c.enabled)
            widget->setEnabled(false);
    }

    double scale_;
    std::map<std::string, QWidget*, std::less<>>& widgets_;
};

} // namespace

// Gives the width a control needs to show its caption in its present font, or 0 where no widening
// is wanted: an empty caption, one that is sized or cut to fit elsewhere, or a kind that is not
// measured, such as a static text, which wraps.
int CaptionWidth(const Control& c, const QWidget& widget) {
    if (c.caption.empty() || c.autoSize || c.elideMiddle)
        return 0;
    const QString caption = ToQString(c.caption);
    const QFontMetricsF metrics(widget.font());
    // Rounded up, since a text 40.2 wide needs 41 pixels.
    const int text = static_cast<int>(std::ceil(metrics.horizontalAdvance(caption)));
    switch (c.kind) {
    case ControlKind::Label:
        return text;
    case ControlKind::CheckBox: {
        // Where the style starts the text, after the indicator and its spacing.
        QStyleOptionButton option;
        option.initFrom(&widget);
        option.text = caption;
        const QRect contents =
            widget.style()->subElementRect(QStyle::SE_CheckBoxContents, &option, &widget);
        // The space before the text, the text, and the space the style leaves after it.
        // QRect::right() is the last pixel inside, hence the 1: in a box 100 wide with contents
        // from 20 to 99, a text of 90 needs 20 + 90 + 0 = 110.
        return contents.left() + text + (widget.width() - contents.right() - 1);
    }
    case ControlKind::Button: {
        // The text within the bevel's margins; a size hint would add the
        // style's least button width, which the design does not have.
        const QStyle* style = widget.style();
        return text + 2 * (style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &widget) +
                           style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &widget));
    }
    case ControlKind::GroupBox: {
        const auto& group = static_cast<const QGroupBox&>(widget);
        QStyleOptionGroupBox option;
        option.initFrom(&group);
        option.text = group.title();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        option.lineWidth = 1;
        const QRect label = group.style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                          QStyle::SC_GroupBoxLabel, &group);
        // The label's rectangle is the text's, placed in the frame's top line.
        return std::max(label.right() + 1, label.left() + text) + label.left();
    }
    default:
        return 0;
    }
}

// Only ever widens; heights and positions stay. The group boxes come in a second pass because they
// are measured by the widths the first pass gave their children.
void FitCaptions(const LayoutWidgets& widgets) {
    for (const Control& c : Controls()) {
        QWidget* widget = widgets.Widget(c.name);
        if (!widget)
            continue;
        if (const int need = CaptionWidth(c, *widget); need > widget->width())
            widget->resize(need, widget->height());
    }
    // A group box grows with what it holds, keeping its frame's right margin.
    for (const Control& c : Controls()) {
        QWidget* group = c.kind == ControlKind::GroupBox ? widgets.Widget(c.name) : nullptr;
        if (!group)
            continue;
        // With a group 200 wide whose contents end at pixel 196, the margin is 3. A child whose
        // last pixel is 204 then needs 204 + 1 + 3 = 208, and the group grows to that.
        const int margin = group->width() - group->contentsRect().right() - 1;
        int need = 0;
        for (const Control* child : ChildrenOf(c.name))
            if (const QWidget* widget = widgets.Widget(child->name))
                need = std::max(need, widget->geometry().right() + 1 + margin);
        if (need > group->width())
            group->resize(need, group->height());
    }
}

QFont TahomaFont(double points) {
    // Substitutions hold for the whole program and are consulted where the system has no Tahoma.
    QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")});
    QFont font(QStringLiteral("Tahoma"));
    font.setStyleHint(QFont::SansSerif); // the system's sans font where neither is there
    font.setPointSizeF(points);
    return font;
}

// Gives null for an unknown name; TBackupForm::Control turns that into an exception.
QWidget* LayoutWidgets::Widget(std::string_view name) const {
    const auto found = widgets_.find(name);
    return found == widgets_.end() ? nullptr : found->second;
}

// The order of the steps counts: the window's font before the children that inherit it, and the
// passes over the finished tree last. The window owns the widgets; the result only points to them
// and must not be used after it is gone.
LayoutWidgets BuildLayout(QWidget& window, double scale) {
    LayoutWidgets built;
    Builder builder(scale, built.widgets_);

    // A name the caller has already given the window is kept.
    if (window.objectName().isEmpty())
        window.setObjectName(ToQString(kWindowName));
    window.setWindowTitle(ToQString(kWindowCaption));
    window.setFont(TahomaFont(Font{}.points));
    window.resize(builder.Scaled(kClientWidth), builder.Scaled(kClientHeight));

    // The empty name stands for the window itself, the parent of the outermost controls.
    builder.Children("", &window);

    // A style sheet fixes the font a widget has when it is set, so it waits
    // until the pages, created apart, have joined the window.
    for (const Control& c : Controls())
        if (c.passwordChar != 0)
            built.Widget(c.name)->setStyleSheet(QStringLiteral("lineedit-password-character: %1")
                                                    .arg(static_cast<int>(c.passwordChar)));

    // A screen reader speaks an edit box by its label: tied as its buddy,
    // and given as its name.
    for (const Control& c : Controls()) {
        const Control* label = c.kind == ControlKind::Edit ? LabelOf(c) : nullptr;
        if (!label)
            continue;
        QWidget* edit = built.Widget(c.name);
        if (auto* labelWidget = built.Get<QLabel>(label->name))
            labelWidget->setBuddy(edit);
        edit->setAccessibleName(ToQString(label->caption));
    }

    // One chain through every page, each page's controls in their tab order.
    const std::vector<const Control*> stops = TabStops();
    // Links neighbours in pairs: stops A, B and C give A to B, then B to C; fewer than two give
    // nothing. Both widgets of a pair must be in the same window, which is true only once the
    // pages have been added.
    for (std::size_t i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(built.Widget(stops[i - 1]->name), built.Widget(stops[i]->name));
    return built;
}

} // namespace ui::qt

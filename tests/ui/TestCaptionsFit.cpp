// Every caption shows whole at the dpi the test runs at (QT_FONT_DPI, one
// run per dpi): measured in the control's own font against the rectangle
// its style draws the text in, and no control grown over its neighbours or
// out of its parent.

#include "BackupForms.h"
#include "ui/Layout.h"

#include <QCheckBox>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyleOption>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <memory>

class TestCaptionsFit : public QObject {
    Q_OBJECT

private slots:
    void atTheScreensDpi();
    void noControlCoversAnother();

private:
    std::unique_ptr<TBackupForm> form = std::make_unique<TBackupForm>();
};

namespace {

QString Caption(const ui::Control& c) {
    return QString::fromStdU16String(std::u16string(c.caption));
}

// The rectangle the style draws the caption in, in the widget's coordinates.
QRect TextRect(const ui::Control& c, QWidget* widget) {
    QStyle* style = widget->style();
    switch (c.kind) {
    case ui::ControlKind::CheckBox: {
        QStyleOptionButton option;
        option.initFrom(widget);
        option.text = Caption(c);
        return style->subElementRect(QStyle::SE_CheckBoxContents, &option, widget);
    }
    case ui::ControlKind::Button: {
        QStyleOptionButton option;
        option.initFrom(widget);
        option.text = Caption(c);
        return style->subElementRect(QStyle::SE_PushButtonContents, &option, widget);
    }
    case ui::ControlKind::GroupBox: {
        // The label's room: from where the title starts to the frame's right edge.
        QStyleOptionGroupBox option;
        option.initFrom(widget);
        option.text = Caption(c);
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        const QRect label =
            style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, widget);
        return QRect(label.left(), label.top(), widget->width() - 2 * label.left(), label.height());
    }
    default:
        return widget->contentsRect();
    }
}

bool HasOwnCaption(const ui::Control& c) {
    return !c.caption.empty() && c.kind != ui::ControlKind::TabPage &&
           c.kind != ui::ControlKind::PageControl;
}

} // namespace

void TestCaptionsFit::atTheScreensDpi() {
    // Qt draws a dpi above 96 at a device pixel ratio, its layout unchanged.
    const double dpi = form->devicePixelRatioF() * form->logicalDpiY();
    if (const QByteArray asked = qgetenv("QT_FONT_DPI"); !asked.isEmpty())
        QCOMPARE(dpi, asked.toDouble());
    for (const ui::Control& c : ui::Controls()) {
        if (!HasOwnCaption(c))
            continue;
        QWidget* widget = form->findChild<QWidget*>(QString::fromLatin1(c.name));
        QVERIFY(widget);
        const double text = QFontMetricsF(widget->font()).horizontalAdvance(Caption(c));
        const QRect room = TextRect(c, widget);
        QVERIFY2(text <= room.width() && room.right() < widget->width(),
                 qPrintable(QStringLiteral("%1: %2 px in %3 px at %4 dpi")
                                .arg(QString::fromLatin1(c.name))
                                .arg(text)
                                .arg(room.width())
                                .arg(dpi)));
        // Never narrower than the design.
        if (!c.autoSize)
            QVERIFY2(widget->width() >= qRound(c.bounds.width * form->logicalDpiY() / 120.0),
                     qPrintable(QString::fromLatin1(c.name)));
    }
}

void TestCaptionsFit::noControlCoversAnother() {
    for (const ui::Control& c : ui::Controls()) {
        QWidget* widget = form->findChild<QWidget*>(QString::fromLatin1(c.name));
        if (c.kind == ui::ControlKind::TabPage || !widget->parentWidget())
            continue;
        QVERIFY2(widget->parentWidget()->rect().contains(widget->geometry()),
                 qPrintable(QString::fromLatin1(c.name)));
        for (const ui::Control* sibling : ui::ChildrenOf(c.parent)) {
            if (sibling == &c)
                break;
            // The designed overlap: the password check box on its group's frame line.
            const auto designed =
                QRect(c.bounds.x, c.bounds.y, c.bounds.width, c.bounds.height)
                    .intersects(QRect(sibling->bounds.x, sibling->bounds.y, sibling->bounds.width,
                                      sibling->bounds.height));
            const QWidget* other = form->findChild<QWidget*>(QString::fromLatin1(sibling->name));
            if (!designed)
                QVERIFY2(!widget->geometry().intersects(other->geometry()),
                         qPrintable(QString::fromLatin1(c.name) + QStringLiteral(" over ") +
                                    QString::fromLatin1(sibling->name)));
        }
    }
}

QTEST_MAIN(TestCaptionsFit)
#include "TestCaptionsFit.moc"

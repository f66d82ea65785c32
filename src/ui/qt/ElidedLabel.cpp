#include "ElidedLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <algorithm>

namespace ui::qt {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    // A path is text, whatever "<" or "&" it holds.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

void ElidedLabel::SetFullText(const QString& text) {
    full_ = text;
    // A screen reader reads the whole of it.
    setAccessibleName(text);
    Elide();
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    Elide();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        Elide();
}

void ElidedLabel::Elide() {
    const int width = contentsRect().width() - 2 * margin();
    const QString shown = fontMetrics().elidedText(full_, Qt::ElideMiddle, std::max(width, 0));
    if (shown != text())
        setText(shown);
}

} // namespace ui::qt

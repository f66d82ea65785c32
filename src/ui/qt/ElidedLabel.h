#pragma once
// A one-line label whose text, when too wide for it, shows its start and its
// end with an ellipsis between: a long path keeps both the folder it starts
// from and the folder it names.

#include <QLabel>
#include <QString>

namespace ui::qt {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    // The whole text; what shows is cut to the label's width.
    void SetFullText(const QString& text);
    const QString& FullText() const { return full_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Elide();

    QString full_;
};

} // namespace ui::qt

#include "BackupForms.h"

#include "ErrorBoundary.h"
#include "operations/Trim.h"
#include "platform/Locations.h"
#include "platform/Paths.h"
#include "platform/TextList.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QScreen>
#include <QSessionManager>
#include <QSignalBlocker>
#include <QUrl>

TBackupForm* BackupForm = nullptr;

const QString TBackupForm::kHomepageHost = QStringLiteral("corvane.example.org");

namespace {

// The layout is drawn at 120 pixels per inch.
constexpr double kDesignDpi = 120.0;
constexpr QSize kDesignClientSize(574, 637);

QFont TahomaFont(double points) {
    // Where Tahoma is missing, a sans font of similar width keeps the
    // captions inside their designed sizes.
    QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")});
    QFont font(QStringLiteral("Tahoma"));
    font.setStyleHint(QFont::SansSerif); // the system's sans font where Tahoma is missing
    font.setPointSizeF(points);
    return font;
}

// Shows "&x" as an underlined x and "&&" as one ampersand, as a static text
// with accelerator characters does; everything else stays as it is.
QString AcceleratorMarkup(const QString& text) {
    QString html;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'&' && i + 1 < text.size()) {
            ++i;
            const QString next = QString(text[i]).toHtmlEscaped();
            html += text[i] == u'&' ? next : QStringLiteral("<u>%1</u>").arg(next);
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            html += QStringLiteral("<br>");
        } else if (c != u'&') {
            html += QString(c).toHtmlEscaped();
        }
    }
    return QStringLiteral("<div style=\"white-space: pre-wrap\">%1</div>").arg(html);
}

// Calls back on a left click of a label, which has no click event of its own.
class ClickFilter : public QObject {
public:
    ClickFilter(QObject* parent, std::function<void()> onClick)
        : QObject(parent), onClick_(std::move(onClick)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            auto* widget = static_cast<QWidget*>(watched);
            if (mouse->button() == Qt::LeftButton &&
                widget->rect().contains(mouse->position().toPoint()))
                onClick_();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onClick_;
};

} // namespace

TBackupForm::TBackupForm(std::optional<std::u16string> executablePath, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      executablePath_(std::move(executablePath)) {
    setupUi(this);
    HomepageLabel->setText(kHomepageHost);

    setFont(TahomaFont(7.8));
    LogoLabel->setFont(TahomaFont(18));
    QFont link = TahomaFont(7.8);
    link.setUnderline(true);
    HomepageLabel->setFont(link);

    for (QLineEdit* edit : {BackupPasswordEdit1, BackupPasswordEdit2, RestorePasswordEdit}) {
        edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42")); // "*"
        SetEditEnabled(edit, false);
    }
    ScaleFromDesign();

    RunGuarded([this] { FormCreate(this); });
    BindHandlers();
}

void TBackupForm::ScaleFromDesign() {
    const double factor = logicalDpiY() / kDesignDpi;
    const auto scaled = [factor](int v) { return qRound(v * factor); };

    const QList<QWidget*> pages{BackupTabSheet, RestoreTabSheet, AboutTabSheet};
    for (QWidget* widget : findChildren<QWidget*>()) {
        // Only the designed controls: not the tab pages, which the page
        // control places, nor the page control's own inner parts.
        if (pages.contains(widget) || widget->objectName().isEmpty() ||
            widget->objectName().startsWith(QLatin1String("qt_")))
            continue;
        const QRect r = widget->geometry();
        widget->setGeometry(scaled(r.x()), scaled(r.y()), scaled(r.width()), scaled(r.height()));
    }
    // Auto-sized labels fit their captions; the home page link keeps its right edge.
    for (QLabel* label : findChildren<QLabel*>()) {
        if (!label->property("autoSize").toBool())
            continue;
        const int right = label->geometry().right();
        label->adjustSize();
        if (label == HomepageLabel)
            label->move(right - label->width() + 1, label->y());
    }
    setFixedSize(scaled(kDesignClientSize.width()), scaled(kDesignClientSize.height()));

    // Centred on the desktop, never left of or above its top-left corner.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desktop = screen->virtualGeometry();
        move(std::max(desktop.left(), desktop.center().x() - width() / 2),
             std::max(desktop.top(), desktop.center().y() - height() / 2));
    }
}

void TBackupForm::BindHandlers() {
    const auto bind = [this](auto* sender, auto signal, void (TBackupForm::*handler)(QObject*)) {
        connect(sender, signal, this,
                [this, sender, handler] { RunGuarded([&] { (this->*handler)(sender); }); });
    };
    bind(BackupFileButton, &QPushButton::clicked, &TBackupForm::BackupFileButtonClick);
    bind(RestoreFileButton, &QPushButton::clicked, &TBackupForm::RestoreFileButtonClick);
    bind(BackupButton, &QPushButton::clicked, &TBackupForm::BackupButtonClick);
    bind(RestoreButton, &QPushButton::clicked, &TBackupForm::RestoreButtonClick);
    bind(BackupPasswordCheckBox, &QCheckBox::toggled, &TBackupForm::BackupPasswordCheckBoxClick);
    bind(RestorePasswordCheckBox, &QCheckBox::toggled, &TBackupForm::RestorePasswordCheckBoxClick);
    bind(PageControl, &QTabWidget::currentChanged, &TBackupForm::PageControlChange);

    HomepageLabel->installEventFilter(new ClickFilter(
        this, [this] { RunGuarded([this] { HomepageLabelClick(HomepageLabel); }); }));

#ifndef QT_NO_SESSIONMANAGER
    // Logging off asks the window too, and is refused in the same way.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        bool CanClose = true;
        RunGuarded([&] { FormCloseQuery(this, CanClose); });
        if (!CanClose)
            manager.cancel();
    });
#endif
}

void TBackupForm::SetEditEnabled(QLineEdit* edit, bool enabled) {
    edit->setEnabled(enabled);
    const QPalette system = QApplication::palette();
    QPalette palette = edit->palette();
    const QColor colour =
        system.color(QPalette::Active, enabled ? QPalette::Base : QPalette::Button);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Base, colour);
    edit->setPalette(palette);
    edit->repaint();
}

void TBackupForm::TrimInPlace(QLineEdit* edit) {
    edit->setText(QString::fromStdU16String(operations::Trim(edit->text().toStdU16String())));
}

void TBackupForm::FormCreate(QObject* /*Sender*/) {
    FAppPath =
        platform::FolderPartOf(executablePath_ ? *executablePath_ : platform::ExecutablePath());
    FProfilesPath = platform::ProfilesFolder();
    if (PageControl->currentIndex() != 0) {
        const QSignalBlocker noPageChangeEvent(PageControl);
        PageControl->setCurrentIndex(0);
    }
}

void TBackupForm::BackupFileButtonClick(QObject* /*Sender*/) {
    if (SaveDialog.Execute(this))
        BackupFileEdit->setText(SaveDialog.FileName);
}

void TBackupForm::RestoreFileButtonClick(QObject* /*Sender*/) {
    if (OpenDialog.Execute(this))
        RestoreFileEdit->setText(OpenDialog.FileName);
}

void TBackupForm::FormCloseQuery(QObject* /*Sender*/, bool& CanClose) {
    // A disabled page control means that an operation is under way.
    CanClose = !PageControl->testAttribute(Qt::WA_ForceDisabled);
}

void TBackupForm::closeEvent(QCloseEvent* event) {
    bool CanClose = true;
    RunGuarded([&] { FormCloseQuery(this, CanClose); });
    event->setAccepted(CanClose);
}

void TBackupForm::BackupPasswordCheckBoxClick(QObject* /*Sender*/) {
    // The check box's own enabled setting: the lock disables it directly.
    const bool on = BackupPasswordCheckBox->isChecked() &&
                    !BackupPasswordCheckBox->testAttribute(Qt::WA_ForceDisabled);
    SetEditEnabled(BackupPasswordEdit1, on);
    SetEditEnabled(BackupPasswordEdit2, on);
    if (!BackupPasswordCheckBox->isChecked()) {
        BackupPasswordEdit1->clear();
        BackupPasswordEdit2->clear();
    }
    if (focusWidget() == BackupPasswordCheckBox &&
        !BackupPasswordEdit1->testAttribute(Qt::WA_ForceDisabled) &&
        PageControl->currentIndex() == 0) {
        try {
            BackupPasswordEdit1->setFocus();
        } catch (...) {
        }
    }
}

void TBackupForm::RestorePasswordCheckBoxClick(QObject* /*Sender*/) {
    const bool enabled = !RestorePasswordCheckBox->testAttribute(Qt::WA_ForceDisabled);
    SetEditEnabled(RestorePasswordEdit, RestorePasswordCheckBox->isChecked() && enabled);
    if (!RestorePasswordCheckBox->isChecked())
        RestorePasswordEdit->clear();
    if (focusWidget() == RestorePasswordCheckBox && enabled &&
        !RestorePasswordEdit->testAttribute(Qt::WA_ForceDisabled) &&
        PageControl->currentIndex() == 1) {
        try {
            RestorePasswordEdit->setFocus();
        } catch (...) {
        }
    }
}

void TBackupForm::HomepageLabelClick(QObject* /*Sender*/) {
    // A failure to open the page is not reported.
    QDesktopServices::openUrl(QUrl(QStringLiteral("http://") + kHomepageHost));
}

void TBackupForm::PageControlChange(QObject* /*Sender*/) {
    if (PageControl->currentIndex() != 2)
        return;
    // Once shown, the licence text stays for the rest of the run.
    if (!AboutStaticText->text().isEmpty())
        return;
    const std::u16string path = FAppPath + u"license.txt";
    if (!platform::FileExists(path))
        return;
    const QString text = QString::fromStdU16String(platform::LoadTextList(path));
    AboutStaticText->setText(text.isEmpty() ? QString() : AcceleratorMarkup(text));
}

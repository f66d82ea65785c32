#include "BackupForms.h"

#include "ErrorBoundary.h"
#include "LayoutBuilder.h"
#include "archiver/ArchiverRun.h"
#include "operations/BackupOperation.h"
#include "operations/PasswordBoxes.h"
#include "operations/ProfilesFolderChoice.h"
#include "operations/RestoreOperation.h"
#include "platform/Locations.h"
#include "platform/Paths.h"
#include "platform/TextList.h"
#include "ui/Layout.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSessionManager>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QUrl>

TBackupForm* BackupForm = nullptr;

namespace {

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
    // Built at the screen's own scale: the layout is drawn at 120 dpi.
    const ui::qt::LayoutWidgets widgets =
        ui::qt::BuildLayout(*this, logicalDpiY() / double(ui::kDesignDpi));
    controls_ = widgets;
    PageControl = widgets.Get<QTabWidget>("PageControl");
    BackupTabSheet = widgets.Widget("BackupTabSheet");
    RestoreTabSheet = widgets.Widget("RestoreTabSheet");
    AboutTabSheet = widgets.Widget("AboutTabSheet");
    HomepageLabel = widgets.Get<QLabel>("HomepageLabel");
    BackupItemsGroupBox = widgets.Widget("BackupItemsGroupBox");
    AboutStaticText = widgets.Get<QLabel>("AboutStaticText");

    for (const char* edit : {"BackupPasswordEdit1", "BackupPasswordEdit2", "RestorePasswordEdit"})
        SetEditEnabled(widgets.Get<QLineEdit>(edit), false);
    // The progress of a run stays readable while its page is locked.
    for (QWidget* group :
         {widgets.Widget("BackupProgressGroupBox"), widgets.Widget("RestoreProgressGroupBox")}) {
        QPalette palette = group->palette();
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto colourRole = static_cast<QPalette::ColorRole>(role);
            palette.setColor(QPalette::Disabled, colourRole,
                             palette.color(QPalette::Active, colourRole));
        }
        group->setPalette(palette);
    }
    ScaleFromDesign();

    RunGuarded([this] { FormCreate(this); });
    BindHandlers();
}

void TBackupForm::ScaleFromDesign() {
    const double factor = logicalDpiY() / double(ui::kDesignDpi);
    const auto scaled = [factor](int v) { return qRound(v * factor); };

    // Auto-sized labels fit their captions; the home page link keeps its right edge.
    for (QLabel* label : findChildren<QLabel*>()) {
        if (!label->property("autoSize").toBool())
            continue;
        const int right = label->geometry().right();
        label->adjustSize();
        if (label == HomepageLabel)
            label->move(right - label->width() + 1, label->y());
    }
    setFixedSize(scaled(ui::kClientWidth), scaled(ui::kClientHeight));

    // Centred on the desktop, never left of or above its top-left corner.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desktop = screen->virtualGeometry();
        move(std::max(desktop.left(), desktop.center().x() - width() / 2),
             std::max(desktop.top(), desktop.center().y() - height() / 2));
    }
}

void TBackupForm::BindHandlers() {
    const auto bind = [this](auto* sender, auto signal, void (TBackupForm::*handler)(QObject*)) {
        connect(sender, signal, this, [this, sender, handler] {
            RunGuarded([&] { (this->*handler)(sender); });
            // A run stopped from the close button: the window goes once the
            // operation has wound down.
            if (closeAfterRun_) {
                closeAfterRun_ = false;
                QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
            }
        });
    };
    bind(Find<QPushButton>("BackupFileButton"), &QPushButton::clicked,
         &TBackupForm::BackupFileButtonClick);
    bind(Find<QPushButton>("RestoreFileButton"), &QPushButton::clicked,
         &TBackupForm::RestoreFileButtonClick);
    bind(Find<QPushButton>("BackupButton"), &QPushButton::clicked, &TBackupForm::BackupButtonClick);
    bind(Find<QPushButton>("RestoreButton"), &QPushButton::clicked,
         &TBackupForm::RestoreButtonClick);
    bind(Find<QCheckBox>("BackupPasswordCheckBox"), &QCheckBox::toggled,
         &TBackupForm::BackupPasswordCheckBoxClick);
    bind(Find<QCheckBox>("RestorePasswordCheckBox"), &QCheckBox::toggled,
         &TBackupForm::RestorePasswordCheckBoxClick);
    bind(PageControl, &QTabWidget::currentChanged, &TBackupForm::PageControlChange);

    // Escape asks to stop a run, even while the focused control is locked.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] {
        if (runningChild_)
            AskToStopRun(false);
    });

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

void TBackupForm::FormCreate(QObject* /*Sender*/) {
    FAppPath =
        platform::FolderPartOf(executablePath_ ? *executablePath_ : platform::ExecutablePath());
    FProfilesPath = operations::ProfilesFolderAtStart(*this);
    if (PageControl->currentIndex() != 0) {
        const QSignalBlocker noPageChangeEvent(PageControl);
        PageControl->setCurrentIndex(0);
    }
}

void TBackupForm::BackupFileButtonClick(QObject* /*Sender*/) {
    if (SaveDialog.Execute(this))
        Find<QLineEdit>("BackupFileEdit")->setText(SaveDialog.FileName);
}

void TBackupForm::RestoreFileButtonClick(QObject* /*Sender*/) {
    if (OpenDialog.Execute(this))
        Find<QLineEdit>("RestoreFileEdit")->setText(OpenDialog.FileName);
}

void TBackupForm::FormCloseQuery(QObject* /*Sender*/, bool& CanClose) {
    // A disabled page control means that an operation is under way.
    CanClose = !PageControl->testAttribute(Qt::WA_ForceDisabled);
}

void TBackupForm::closeEvent(QCloseEvent* event) {
    bool CanClose = true;
    RunGuarded([&] { FormCloseQuery(this, CanClose); });
    event->setAccepted(CanClose);
    if (!CanClose && runningChild_)
        AskToStopRun(true);
}

void TBackupForm::AskToStopRun(bool thenClose) {
    if (stopAsked_ || stopRequested_)
        return;
    stopAsked_ = true;
    bool stop = false;
    RunGuarded([&] { stop = archiver::AskToStop(*this); });
    stopAsked_ = false;
    if (!stop || !runningChild_)
        return; // No, or the run ended while the question was open
    stopRequested_ = true;
    closeAfterRun_ = thenClose;
    StopChild(*runningChild_);
}

void TBackupForm::BackupButtonClick(QObject* /*Sender*/) {
    operations::BackupButtonClick(*this, FAppPath, FProfilesPath);
}

void TBackupForm::RestoreButtonClick(QObject* /*Sender*/) {
    operations::RestoreButtonClick(*this, FAppPath, FProfilesPath);
}

void TBackupForm::keyPressEvent(QKeyEvent* event) {
    // Enter presses the focused push button, as on the desktop the window
    // was first made for; a button that takes no input has let the key pass.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto* button = qobject_cast<QPushButton*>(focusWidget());
            button && button->isEnabled()) {
            button->click();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void TBackupForm::BackupPasswordCheckBoxClick(QObject* /*Sender*/) {
    operations::BackupPasswordCheckBoxClick(*this);
}

void TBackupForm::RestorePasswordCheckBoxClick(QObject* /*Sender*/) {
    operations::RestorePasswordCheckBoxClick(*this);
}

void TBackupForm::HomepageLabelClick(QObject* /*Sender*/) {
    // A failure to open the page is not reported.
    QDesktopServices::openUrl(QUrl(QStringLiteral("http://") +
                                   QString::fromStdU16String(std::u16string(ui::kHomepageHost))));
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

#include "BackupForms.h"

#include "ErrorBoundary.h"
#include "LayoutBuilder.h"
#include "platform/Locations.h"
#include "platform/Paths.h"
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

namespace {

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

// The handlers the window serves itself: its dialogs and the link.
constexpr ui::Binding<TBackupForm> kOwnHandlers[] = {
    {"BackupFileButton", &TBackupForm::BackupFileButtonClick},
    {"RestoreFileButton", &TBackupForm::RestoreFileButtonClick},
    {"HomepageLabel", &TBackupForm::HomepageLabelClick},
};

} // namespace

TBackupForm::TBackupForm(std::optional<std::u16string> executablePath, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      executablePath_(std::move(executablePath)) {
    // Built at the screen's own scale: the layout is drawn at 120 dpi.
    controls_ = ui::qt::BuildLayout(*this, logicalDpiY() / double(ui::kDesignDpi));
    PageControl = controls_.Get<QTabWidget>("PageControl");

    for (const char* edit : {"BackupPasswordEdit1", "BackupPasswordEdit2", "RestorePasswordEdit"})
        SetEditEnabled(controls_.Get<QLineEdit>(edit), false);
    // The progress of a run stays readable while its page is locked.
    for (QWidget* group : {controls_.Widget("BackupProgressGroupBox"),
                           controls_.Widget("RestoreProgressGroupBox")}) {
        QPalette palette = group->palette();
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto colourRole = static_cast<QPalette::ColorRole>(role);
            palette.setColor(QPalette::Disabled, colourRole,
                             palette.color(QPalette::Active, colourRole));
        }
        group->setPalette(palette);
    }
    ScaleFromDesign();

    RunGuarded([this] { FormCreate(); });
    BindHandlers();
}

void TBackupForm::ScaleFromDesign() {
    const double factor = logicalDpiY() / double(ui::kDesignDpi);
    const auto scaled = [factor](int v) { return qRound(v * factor); };

    // Auto-sized labels fit their captions; the home page link keeps its right edge.
    QLabel* homepage = controls_.Get<QLabel>("HomepageLabel");
    for (QLabel* label : findChildren<QLabel*>()) {
        if (!label->property("autoSize").toBool())
            continue;
        const int right = label->geometry().right();
        label->adjustSize();
        if (label == homepage)
            label->move(right - label->width() + 1, label->y());
    }
    ui::qt::FitCaptions(controls_);
    setFixedSize(scaled(ui::kClientWidth), scaled(ui::kClientHeight));

    // Centred on the desktop, never left of or above its top-left corner.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desktop = screen->virtualGeometry();
        move(std::max(desktop.left(), desktop.center().x() - width() / 2),
             std::max(desktop.top(), desktop.center().y() - height() / 2));
    }
}

void TBackupForm::Handle(const std::function<void()>& handler) {
    RunGuarded(handler);
    // A run stopped from the close button: the window goes once the
    // operation has wound down.
    if (controller_.TakeCloseAfterOperation())
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TBackupForm::Bind(std::string_view name, std::function<void()> handler) {
    QWidget* control = Control(name);
    const auto handle = [this, handler = std::move(handler)] { Handle(handler); };
    if (auto* box = qobject_cast<QCheckBox*>(control))
        connect(box, &QCheckBox::toggled, this, handle);
    else if (auto* button = qobject_cast<QPushButton*>(control))
        connect(button, &QPushButton::clicked, this, handle);
    else if (auto* pages = qobject_cast<QTabWidget*>(control))
        connect(pages, &QTabWidget::currentChanged, this, handle);
    else
        control->installEventFilter(new ClickFilter(this, handle));
}

void TBackupForm::BindHandlers() {
    for (const ui::Binding<ui::WindowController>& binding : ui::HandlerTable())
        Bind(binding.control, [this, handler = binding.handler] { (controller_.*handler)(); });
    for (const ui::Binding<TBackupForm>& binding : kOwnHandlers)
        Bind(binding.control, [this, handler = binding.handler] { (this->*handler)(); });

    // Escape asks to stop a run, even while the focused control is locked.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this,
            [this] { RunGuarded([this] { controller_.AskToStop(false); }); });

#ifndef QT_NO_SESSIONMANAGER
    // Logging off asks the window too, and is refused in the same way.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        bool CanClose = true;
        RunGuarded([&] { FormCloseQuery(CanClose); });
        if (!CanClose)
            manager.cancel();
    });
#endif
}

void TBackupForm::FormCreate() {
    controller_.FormCreate(executablePath_ ? *executablePath_ : platform::ExecutablePath());
    if (PageControl->currentIndex() != flows::kBackupPage) {
        const QSignalBlocker noPageChangeEvent(PageControl);
        PageControl->setCurrentIndex(flows::kBackupPage);
    }
}

void TBackupForm::FinishInterruptedRestore() {
    RunGuarded([this] { controller_.FinishInterruptedRestore(); });
}

void TBackupForm::BackupFileButtonClick() {
    if (SaveDialog.Execute(this))
        Find<QLineEdit>("BackupFileEdit")->setText(SaveDialog.FileName);
}

void TBackupForm::RestoreFileButtonClick() {
    if (OpenDialog.Execute(this))
        Find<QLineEdit>("RestoreFileEdit")->setText(OpenDialog.FileName);
}

void TBackupForm::FormCloseQuery(bool& CanClose) {
    CanClose = controller_.FormCloseQuery();
}

void TBackupForm::closeEvent(QCloseEvent* event) {
    bool CanClose = true;
    RunGuarded([&] { FormCloseQuery(CanClose); });
    event->setAccepted(CanClose);
    if (!CanClose)
        RunGuarded([this] { controller_.AskToStop(true); });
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

void TBackupForm::HomepageLabelClick() {
    // A failure to open the page is not reported.
    QDesktopServices::openUrl(QUrl(QStringLiteral("http://") +
                                   QString::fromStdU16String(std::u16string(ui::kHomepageHost))));
}

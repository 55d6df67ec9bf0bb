#include "kit/platform/WindowPresenter.h"

#include "kit/foundation/Bundle.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/Application.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TextInput.h"
#include "kit/ui/Window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShowEvent>
#include <QWheelEvent>
#include <QWindow>

namespace kit::platform {

namespace {

Point pointOf(const QPointF& p) { return Point(p.x(), p.y()); }

// Device orientations in clockwise order, as the device turns.
constexpr InterfaceOrientation kClockwise[] = { InterfaceOrientation::Portrait, InterfaceOrientation::LandscapeLeft,
                                                InterfaceOrientation::PortraitUpsideDown,
                                                InterfaceOrientation::LandscapeRight };

} // namespace

WindowPresenter::WindowPresenter(std::shared_ptr<Window> window)
    : m_window(std::move(window))
{
    setWindowTitle(QString::fromStdString(Bundle::main().name()));
    setMouseTracking(false);
    setFocusPolicy(Qt::StrongFocus);
    fitToScreen();
    m_window->setRedrawRequestHandler([this] {
        fitToScreen();
        update();
    });
}

WindowPresenter::~WindowPresenter()
{
    m_window->setRedrawRequestHandler({});
}

void WindowPresenter::fitToScreen()
{
    Rect b = Screen::main().bounds();
    QSize size(int(b.width()), int(b.height()));
    if (this->size() != size)
        setFixedSize(size);
}

void WindowPresenter::paintEvent(QPaintEvent*)
{
    QImage image = m_window->render();
    image.setDevicePixelRatio(Screen::main().scale());
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), Qt::black);
    // The window's own transform (a trembling window) turns the finished
    // image about the window's centre.
    Point c = m_window->presentationCenter();
    Rect b = m_window->presentationBounds();
    painter.translate(c.x, c.y);
    painter.setTransform(m_window->presentationTransform().toQTransform(), true);
    painter.drawImage(QRectF(-b.width() / 2, -b.height() / 2, b.width(), b.height()), image);
}

void WindowPresenter::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_window->mousePressed(m_window->pointFromScreen(pointOf(event->position())));
}

void WindowPresenter::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        m_window->mouseMoved(m_window->pointFromScreen(pointOf(event->position())));
}

void WindowPresenter::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_window->mouseReleased(m_window->pointFromScreen(pointOf(event->position())));
}

void WindowPresenter::wheelEvent(QWheelEvent* event)
{
    QPointF delta = event->pixelDelta();
    if (delta.isNull())
        delta = QPointF(event->angleDelta()) / 8.0 * (40.0 / 15.0); // 40 points per notch
    // Wheel down moves the content up, as a finger dragging upwards would.
    m_window->wheel(m_window->pointFromScreen(pointOf(event->position())), Point(-delta.x(), -delta.y()));
}

void WindowPresenter::keyPressEvent(QKeyEvent* event)
{
    bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (ctrl && event->key() == Qt::Key_Z) {
        if (auto app = Application::shared())
            app->shake();
        return;
    }
    if (ctrl && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        rotate(event->key() == Qt::Key_Right);
        return;
    }
    // Typing goes to the first responder when it takes text.
    if (auto input = std::dynamic_pointer_cast<TextInput>(Responder::firstResponder()); input && !ctrl) {
        if (event->key() == Qt::Key_Backspace) {
            input->deleteBackward();
        } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            input->insertText("\n");
        } else {
            QString text = event->text();
            text.removeIf([](QChar c) { return !c.isPrint() && !c.isSurrogate(); });
            if (text.isEmpty())
                return QWidget::keyPressEvent(event);
            input->insertText(text.toStdString());
        }
        update();
        return;
    }
    QWidget::keyPressEvent(event);
}

void WindowPresenter::rotate(bool clockwise)
{
    auto app = Application::shared();
    if (!app)
        return;
    InterfaceOrientation now = Screen::main().orientation();
    int i = 0;
    for (int k = 0; k < 4; ++k) {
        if (kClockwise[k] == now)
            i = k;
    }
    InterfaceOrientation next = kClockwise[(i + (clockwise ? 1 : 3)) % 4];
    app->setStatusBarOrientation(next, 0.3);
    fitToScreen();
    update();
}

void WindowPresenter::changeEvent(QEvent* event)
{
    // Minimising is the desktop's way of leaving for the home screen.
    if (event->type() == QEvent::WindowStateChange) {
        if (auto app = Application::shared()) {
            if (isMinimized())
                app->enterBackground();
            else if (app->applicationState() == ApplicationState::Background)
                app->becomeActive();
        }
    }
    // Focus moving to another window and back is no leaving: the
    // application stays active (becoming active fetches the feeds).
    QWidget::changeEvent(event);
}

void WindowPresenter::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (auto* handle = windowHandle(); handle && !m_watching_exposure) {
        handle->installEventFilter(this);
        m_watching_exposure = true;
    }
}

bool WindowPresenter::eventFilter(QObject* watched, QEvent* event)
{
    // The window leaves the screen without being minimised when the desktop
    // shows another workspace: that is leaving too, and showing it again
    // the way back.
    if (event->type() == QEvent::Expose && watched == windowHandle()) {
        auto app = Application::shared();
        const bool exposed = windowHandle()->isExposed();
        if (app && !exposed && isVisible() && !isMinimized()
            && app->applicationState() != ApplicationState::Background) {
            m_away = true;
            app->enterBackground();
        } else if (app && exposed && m_away) {
            m_away = false;
            app->becomeActive();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void WindowPresenter::closeEvent(QCloseEvent* event)
{
    if (auto app = Application::shared())
        app->terminate();
    RunLoop::main().stop();
    event->accept();
}

} // namespace kit::platform

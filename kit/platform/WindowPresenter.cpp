#include "kit/platform/WindowPresenter.h"

#include "kit/foundation/Bundle.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/Application.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TextInput.h"
#include "kit/ui/Window.h"

#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPlatformSurfaceEvent>
#include <QRegion>
#include <QSaveFile>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>

namespace kit::platform {

namespace {

// Device orientations in clockwise order, as the device turns.
constexpr InterfaceOrientation kClockwise[] = { InterfaceOrientation::Portrait, InterfaceOrientation::LandscapeLeft,
                                                InterfaceOrientation::PortraitUpsideDown,
                                                InterfaceOrientation::LandscapeRight };

// A notch of a mouse wheel (120 eighths of a degree) scrolls this far.
constexpr double kPointsPerNotch = 40;

// Keys that stand for the phone's gestures, without modifiers unless said.
std::optional<KeyCommand> commandForKey(const QKeyEvent& event)
{
    const auto mods = event.modifiers() & ~Qt::KeypadModifier;
    const bool plain = mods == Qt::NoModifier;
    switch (event.key()) {
    case Qt::Key_Escape:
    case Qt::Key_Back: return KeyCommand::Cancel;
    case Qt::Key_Backspace: return plain ? std::optional(KeyCommand::Cancel) : std::nullopt;
    case Qt::Key_Left:
        if (mods == Qt::AltModifier)
            return KeyCommand::Cancel;
        return plain ? std::optional(KeyCommand::LineLeft) : std::nullopt;
    case Qt::Key_Return:
    case Qt::Key_Enter: return plain ? std::optional(KeyCommand::Accept) : std::nullopt;
    case Qt::Key_Up: return plain ? std::optional(KeyCommand::LineUp) : std::nullopt;
    case Qt::Key_Down: return plain ? std::optional(KeyCommand::LineDown) : std::nullopt;
    case Qt::Key_Right: return plain ? std::optional(KeyCommand::LineRight) : std::nullopt;
    case Qt::Key_PageUp: return plain ? std::optional(KeyCommand::PageUp) : std::nullopt;
    case Qt::Key_PageDown: return plain ? std::optional(KeyCommand::PageDown) : std::nullopt;
    case Qt::Key_Space:
        if (mods == Qt::ShiftModifier)
            return KeyCommand::PageUp;
        return plain ? std::optional(KeyCommand::PageDown) : std::nullopt;
    case Qt::Key_Home: return plain ? std::optional(KeyCommand::Home) : std::nullopt;
    case Qt::Key_End: return plain ? std::optional(KeyCommand::End) : std::nullopt;
    case Qt::Key_Tab:
        if (mods == Qt::ShiftModifier)
            return KeyCommand::PreviousFocus;
        return plain ? std::optional(KeyCommand::NextFocus) : std::nullopt;
    case Qt::Key_Backtab:
        return mods == Qt::ShiftModifier || plain ? std::optional(KeyCommand::PreviousFocus) : std::nullopt;
    case Qt::Key_F10:
    case Qt::Key_Menu: return plain ? std::optional(KeyCommand::Menu) : std::nullopt;
    default: return std::nullopt;
    }
}

// Keys that leave a web page placed over the window (Escape, the back key,
// Alt+Left) even while the page has the keyboard: the page gives them no
// meaning of its own (it has no full screen), and a reader who clicked
// into it would otherwise have no key back. Backspace stays with the page,
// whose fields may take text.
bool leavesEmbeddedPage(const QKeyEvent& event)
{
    return commandForKey(event) == KeyCommand::Cancel && event.key() != Qt::Key_Backspace;
}

// The widget pixels certainly covered by `picture` drawn through `place`
// (which may turn it): the largest upright rectangle inside its corners,
// a pixel in from its antialiased edges.
QRect coveredPixels(const QTransform& place, const QRectF& picture)
{
    const QPointF corners[] = { place.map(picture.topLeft()), place.map(picture.topRight()),
                                place.map(picture.bottomRight()), place.map(picture.bottomLeft()) };
    double left = -1e9, right = 1e9, top = -1e9, bottom = 1e9;
    for (const QPointF& p : corners) {
        // The two corners on each side bound that side from inside.
        const bool onLeft = p.x() < place.map(picture.center()).x();
        const bool onTop = p.y() < place.map(picture.center()).y();
        if (onLeft)
            left = std::max(left, p.x());
        else
            right = std::min(right, p.x());
        if (onTop)
            top = std::max(top, p.y());
        else
            bottom = std::min(bottom, p.y());
    }
    const QRect inner(QPoint(int(std::ceil(left)) + 1, int(std::ceil(top)) + 1),
                      QPoint(int(std::floor(right)) - 2, int(std::floor(bottom)) - 2));
    return inner.isValid() ? inner : QRect();
}

} // namespace

WindowPresenter::WindowPresenter(std::shared_ptr<Window> window, bool followPixelRatio)
    : m_window(std::move(window))
    , m_follow_pixel_ratio(followPixelRatio)
{
    setWindowTitle(QString::fromStdString(Bundle::main().name()));
    // Pointer movement without a button: help texts and bars that stay
    // while the pointer rests on them.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(120, 120);
    // Every pixel is painted here (the picture and black around it): Qt
    // need not clear the window first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    QCoreApplication::instance()->installNativeEventFilter(this);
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
    const Rect b = Screen::main().bounds();
    const Size points = b.size;
    if (points == m_points)
        return;
    m_points = points;
    if (isFullScreen() || isMaximized()) {
        updateGeometryOfPicture();
        return;
    }
    // The first window is as large as fits the desktop's free area; after a
    // rotation the zoom stays, unless the turned picture no longer fits.
    const QSize free = screen() ? screen()->availableGeometry().size() : QSize();
    double zoom = m_sized ? m_zoom : 1.0;
    if (!free.isEmpty()) {
        const double fit = fittingZoom(points, free);
        zoom = m_sized ? std::min(zoom, fit) : fit;
    }
    m_sized = true;
    resize(std::max(1, int(std::lround(points.width * zoom))), std::max(1, int(std::lround(points.height * zoom))));
    updateGeometryOfPicture();
}

double WindowPresenter::fittingZoom(const Size& points, const QSize& available)
{
    if (points.width <= 0 || points.height <= 0 || available.isEmpty())
        return 1.0;
    // Less room for the window's frame and the desktop's panels.
    return std::min(available.width() * 0.95 / points.width, available.height() * 0.9 / points.height);
}

void WindowPresenter::updateGeometryOfPicture()
{
    if (m_points.width <= 0 || m_points.height <= 0)
        return;
    const double zoom = std::min(width() / m_points.width, height() / m_points.height);
    // The picture starts on a whole device pixel, so an image made at the
    // window's own pixels per point is drawn one to one.
    const double ratio = devicePixelRatioF();
    const double x = std::round((width() - m_points.width * zoom) / 2 * ratio) / ratio;
    const double y = std::round((height() - m_points.height * zoom) / 2 * ratio) / ratio;
    m_zoom = zoom;
    m_origin = QPointF(x, y);
    followRenderScale();
}

void WindowPresenter::followRenderScale()
{
    if (!m_follow_pixel_ratio)
        return;
    const double scale = std::clamp(m_zoom * devicePixelRatioF(), 0.25, 8.0);
    if (std::abs(scale - Screen::main().scale()) < 1e-3)
        return;
    Screen::main().setScale(scale);
    m_window->setNeedsRedraw();
}

QRectF WindowPresenter::widgetRect(const Rect& r) const
{
    return QRectF(m_origin.x() + r.x() * m_zoom, m_origin.y() + r.y() * m_zoom, r.width() * m_zoom,
                  r.height() * m_zoom);
}

Point WindowPresenter::windowPoint(const QPointF& p) const
{
    const Point inPicture((p.x() - m_origin.x()) / m_zoom, (p.y() - m_origin.y()) / m_zoom);
    return m_window->pointFromScreen(inPicture);
}

void WindowPresenter::toggleFullScreen()
{
    if (isFullScreen())
        showNormal();
    else
        showFullScreen();
}

bool WindowPresenter::reachable(const QRect& frame, const QList<QRect>& screens)
{
    // Enough of it to take hold of: a strip of its top as wide as a title's
    // start and as tall as a title bar.
    constexpr int kGrip = 48;
    for (const QRect& screen : screens) {
        const QRect seen = screen.intersected(frame);
        if (seen.width() >= std::min(kGrip, frame.width()) && seen.height() >= std::min(kGrip / 2, frame.height())
            && seen.top() <= frame.top() + kGrip)
            return true;
    }
    return false;
}

bool WindowPresenter::restorePlace(const std::filesystem::path& file)
{
    QFile in(QString::fromStdString(file.string()));
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QJsonObject kept = QJsonDocument::fromJson(in.readAll()).object();
    const QRect frame(kept.value("x").toInt(), kept.value("y").toInt(), kept.value("width").toInt(),
                      kept.value("height").toInt());
    const double keptZoom = kept.value("zoom").toDouble();
    if (frame.width() < minimumWidth() || frame.height() < minimumHeight() || !(keptZoom > 0))
        return false;
    QList<QRect> screens;
    for (const QScreen* s : QGuiApplication::screens())
        screens << s->availableGeometry();
    if (!reachable(frame, screens))
        return false;
    // Kept for a picture of another shape (the run before was turned, or a
    // tablet): the same zoom on this one's, as large as the screen allows.
    QSize size = frame.size();
    const Size points = Screen::main().bounds().size;
    if (std::lround(kept.value("pointsWidth").toDouble()) != std::lround(points.width)
        || std::lround(kept.value("pointsHeight").toDouble()) != std::lround(points.height)) {
        double zoom = keptZoom;
        if (const QScreen* on = QGuiApplication::screenAt(frame.center()))
            zoom = std::min(zoom, fittingZoom(points, on->availableGeometry().size()));
        size = QSize(std::max(minimumWidth(), int(std::lround(points.width * zoom))),
                     std::max(minimumHeight(), int(std::lround(points.height * zoom))));
    }
    resize(size);
    move(frame.topLeft());
    if (kept.value("maximized").toBool())
        setWindowState(windowState() | Qt::WindowMaximized);
    updateGeometryOfPicture();
    return true;
}

bool WindowPresenter::savePlace(const std::filesystem::path& file) const
{
    // The size and place it has when it is neither maximised nor full screen.
    const QRect normal = (isMaximized() || isFullScreen()) && normalGeometry().isValid()
        ? QRect(normalGeometry().topLeft() - (geometry().topLeft() - pos()), normalGeometry().size())
        : QRect(pos(), size());
    const Size points = Screen::main().bounds().size;
    QJsonObject kept;
    kept["x"] = normal.x();
    kept["y"] = normal.y();
    kept["width"] = normal.width();
    kept["height"] = normal.height();
    kept["maximized"] = isMaximized();
    kept["pointsWidth"] = points.width;
    kept["pointsHeight"] = points.height;
    kept["zoom"] = points.width > 0 && points.height > 0
        ? std::min(normal.width() / points.width, normal.height() / points.height)
        : 1.0;
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    // Written to a file beside it and renamed over it once whole: a run
    // that ends halfway leaves the last good place.
    QSaveFile out(QString::fromStdString(file.string()));
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(QJsonDocument(kept).toJson());
    return out.commit();
}

void WindowPresenter::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateGeometryOfPicture();
    m_window->setNeedsPresent();
}

void WindowPresenter::paintEvent(QPaintEvent*)
{
    // Moved to a screen of another pixel ratio.
    if (devicePixelRatioF() != m_ratio) {
        m_ratio = devicePixelRatioF();
        updateGeometryOfPicture();
    }
    // The window's own image, drawn as it is: no copy per frame.
    const QImage& image = m_window->render();
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The window's own transform (a trembling window) turns the finished
    // image about the window's centre.
    const Point c = m_window->presentationCenter();
    const Rect b = m_window->presentationBounds();
    const QRectF picture(-b.width() / 2, -b.height() / 2, b.width(), b.height());
    const QTransform place = QTransform::fromTranslate(c.x, c.y) * m_window->presentationTransform().toQTransform()
        * QTransform::fromScale(m_zoom, m_zoom) * QTransform::fromTranslate(m_origin.x(), m_origin.y());
    // Black where the picture leaves the widget uncovered: the bars, and
    // the corners a turned picture leaves.
    const QRectF shown(m_origin, QSizeF(m_points.width * m_zoom, m_points.height * m_zoom));
    const QRect inside(QPoint(int(std::ceil(shown.left())), int(std::ceil(shown.top()))),
                       QPoint(int(std::floor(shown.right())) - 1, int(std::floor(shown.bottom())) - 1));
    painter.setClipRegion(QRegion(rect()) - QRegion(coveredPixels(place, picture) & inside));
    painter.fillRect(rect(), Qt::black);
    painter.setClipping(false);
    painter.translate(m_origin);
    painter.scale(m_zoom, m_zoom);
    painter.setClipRect(QRectF(0, 0, m_points.width, m_points.height));
    painter.translate(c.x, c.y);
    painter.setTransform(m_window->presentationTransform().toQTransform(), true);
    painter.drawImage(picture, image);
}

void WindowPresenter::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_window->mousePressed(windowPoint(event->position()));
    else if (event->button() == Qt::BackButton)
        m_window->keyCommand(KeyCommand::Cancel);
}

void WindowPresenter::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        m_window->mouseMoved(windowPoint(event->position()));
    else if (event->buttons() == Qt::NoButton)
        m_window->pointerMovedTo(windowPoint(event->position()));
}

void WindowPresenter::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_window->mouseReleased(windowPoint(event->position()));
}

void WindowPresenter::wheelEvent(QWheelEvent* event)
{
    // Wheel down moves the content up, as a finger dragging upwards would.
    // A trackpad's pixels are followed as they come; a wheel's notches are
    // eased by the view they scroll.
    const Point at = windowPoint(event->position());
    const QPointF pixels = event->pixelDelta();
    if (!pixels.isNull()) {
        m_window->wheel(at, Point(-pixels.x() / m_zoom, -pixels.y() / m_zoom), false);
    } else {
        const QPointF notches = QPointF(event->angleDelta()) / 120.0;
        m_window->wheel(at, Point(-notches.x() * kPointsPerNotch, -notches.y() * kPointsPerNotch), true);
    }
    event->accept();
}

bool WindowPresenter::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(event);
        const std::string text = m_window->toolTipAt(windowPoint(help->pos()));
        if (text.empty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), QString::fromStdString(text), this);
        }
        return true;
    }
    case QEvent::PlatformSurface:
        // The native window is going. Qt also takes it down only to make it
        // again at once (the first web page switches the window to GPU
        // drawing): a window still without one after the events at hand
        // is gone for good (destroyed, with or without a window manager),
        // and the application goes with it.
        if (static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType()
            == QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
            QTimer::singleShot(0, this, [this] {
                if (!windowHandle() || !windowHandle()->handle())
                    endApplication();
            });
        break;
    case QEvent::Leave: m_window->pointerLeft(); break;
    case QEvent::ChildAdded:
        // A web page's widget, placed over the window: its keys are watched,
        // and those of the widgets it makes inside itself later.
        if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
            watchKeysOf(child);
        break;
    case QEvent::KeyPress: {
        // Tab and Shift+Tab move the window's own focus, not Qt's among the
        // widgets (a web page placed over the window is one of those).
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
        break;
    }
    case QEvent::ShortcutOverride: {
        // Keys the window gives a meaning take precedence over shortcuts.
        auto* key = static_cast<QKeyEvent*>(event);
        if (commandForKey(*key) || key->key() == Qt::Key_F11) {
            event->accept();
            return true;
        }
        break;
    }
    default: break;
    }
    return QWidget::event(event);
}

void WindowPresenter::keyPressEvent(QKeyEvent* event)
{
    const auto mods = event->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    if (ctrl && event->key() == Qt::Key_Z) {
        if (auto app = Application::shared())
            app->shake();
        return;
    }
    if (ctrl && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        rotate(event->key() == Qt::Key_Right);
        return;
    }
    if (ctrl && (event->key() == Qt::Key_Q || event->key() == Qt::Key_W)) {
        // One window: quitting and closing it are the same.
        close();
        return;
    }
    if (event->key() == Qt::Key_F11) {
        toggleFullScreen();
        return;
    }
    // Typing goes to the first responder when it takes text; Escape still
    // means cancel there.
    if (auto input = std::dynamic_pointer_cast<TextInput>(Responder::firstResponder());
        input && !ctrl && event->key() != Qt::Key_Escape) {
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
    if (auto command = commandForKey(*event)) {
        m_window->keyCommand(*command);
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

void WindowPresenter::watchKeysOf(QWidget* widget)
{
    widget->installEventFilter(this);
    for (QWidget* child : widget->findChildren<QWidget*>())
        child->installEventFilter(this);
}

bool WindowPresenter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != windowHandle()) {
        if (event->type() == QEvent::ChildAdded) {
            if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
                watchKeysOf(child);
        } else if (event->type() == QEvent::KeyPress && leavesEmbeddedPage(*static_cast<QKeyEvent*>(event))) {
            m_window->keyCommand(KeyCommand::Cancel);
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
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

bool WindowPresenter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || !message)
        return false;
    const auto* generic = static_cast<const xcb_generic_event_t*>(message);
    if ((generic->response_type & ~0x80) != XCB_DESTROY_NOTIFY)
        return false;
    // Our own native window, as it is now: one Qt takes down to make again
    // has another number by the time its message comes.
    const QWindow* native = windowHandle();
    if (!native || !native->handle())
        return false;
    if (static_cast<const xcb_destroy_notify_event_t*>(message)->window == xcb_window_t(native->winId()))
        QTimer::singleShot(0, this, [this] { endApplication(); });
    return false;
}

void WindowPresenter::closeEvent(QCloseEvent* event)
{
    endApplication();
    event->accept();
}

void WindowPresenter::endApplication()
{
    if (m_ended)
        return;
    m_ended = true;
    if (auto app = Application::shared())
        app->terminate();
    RunLoop::main().stop();
}

} // namespace kit::platform

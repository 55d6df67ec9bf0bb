#pragma once

#include "kit/graphics/Rect.h"
#include "kit/ui/Orientation.h"

#include <QAbstractNativeEventFilter>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <optional>

namespace kit {
class Window;
}

namespace kit::platform {

// A desktop window showing a kit::Window. The window's layout stays in
// points; the presenter scales the composited image to fit its own size
// (aspect kept, black bars on the sides) and maps the mouse back through the
// same scale. It passes the mouse on as touches and the wheel as scrolling,
// and gives the phone's gestures desktop keys:
//   Ctrl+Z                     shake
//   Ctrl+Left/Right            rotate the device a quarter turn
//   F11                        full screen on and off
//   F10, the menu key          open and close the side menu
//   Escape                     back, Done, cancel an alert or sheet, close the menu
//   Enter                      an alert's default button, the focused button,
//                              the selected row
//   Tab, Shift+Tab             move the focus among buttons and lists
//   Up/Down                    the row above or below in a list, else scroll;
//                              turn pages
//   Left/Right                 the item before or after in a grid; turn pages
//   Page Up/Down, Space,
//   Home/End                   scroll lists, turn pages
//   Alt+Left, Backspace,
//   mouse back button          back
//   Ctrl+Q, Ctrl+W             quit, close the window
// The first show makes the application active; minimising it, or the
// desktop hiding it on another workspace, sends it to the background, and
// showing it again makes it active. Focus changes alone do neither.
// Closing the window, or its native window going, ends it.
class WindowPresenter : public QWidget, private QAbstractNativeEventFilter {
public:
    // With `followPixelRatio` the screen's scale (pixels per point of the
    // composited image) follows the window's own pixels per point, so the
    // picture stays sharp at any size and device pixel ratio; without it
    // the scale stays as set and the image is scaled to fit.
    explicit WindowPresenter(std::shared_ptr<Window> window, bool followPixelRatio = false);
    ~WindowPresenter() override;

    std::shared_ptr<Window> window() const { return m_window; }

    // Sizes the desktop window for the screen's size in points: at launch
    // as large as fits the desktop's free area with the phone's shape;
    // after a rotation at the same zoom, smaller when that does not fit.
    void fitToScreen();
    // Widget pixels per point of the largest picture of `points` that fits
    // a desktop area of `available` with room left for a window's frame.
    static double fittingZoom(const Size& points, const QSize& available);
    // Widget pixels per point, and the top left corner of the picture in
    // the widget (where the black bars end).
    double zoom() const { return m_zoom; }
    QPointF origin() const { return m_origin; }
    // A rectangle in window points, in widget coordinates.
    QRectF widgetRect(const Rect& points) const;
    // The point of the window under a widget position.
    Point windowPoint(const QPointF& widgetPosition) const;

    void toggleFullScreen();

    // The window's size and place between runs, kept in `file` (JSON,
    // written whole and atomically). restorePlace is called before the
    // first show: a remembered place that lies off every screen now (a
    // screen since unplugged) or a file that cannot be read leaves the
    // launch's own size and place. Returns whether it restored.
    bool restorePlace(const std::filesystem::path& file);
    bool savePlace(const std::filesystem::path& file) const;
    // Whether a window frame at `frame` (desktop coordinates) shows enough
    // on one of `screens` to be grabbed and moved.
    static bool reachable(const QRect& frame, const QList<QRect>& screens);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Sees the desktop's own messages: a native window destroyed by another
    // program (with no window manager to ask us to close it first) reaches
    // Qt only as such a message.
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    void rotate(bool clockwise);
    // Watches the keys of a widget placed over the window, and of the
    // widgets inside it.
    void watchKeysOf(QWidget* widget);
    void updateGeometryOfPicture();
    void followRenderScale();
    // Terminates the application and stops the main run loop, once.
    void endApplication();

    std::shared_ptr<Window> m_window;
    bool m_follow_pixel_ratio { false };
    bool m_sized { false };
    bool m_ended { false };
    bool m_watching_exposure { false };
    bool m_away { false }; // hidden by the desktop, not minimised
    double m_ratio { 0 };
    Size m_points;
    double m_zoom { 1 };
    QPointF m_origin;
};

} // namespace kit::platform

#pragma once

#include "kit/ui/Orientation.h"

#include <QWidget>

#include <memory>

namespace kit {
class Window;
}

namespace kit::platform {

// A desktop window showing a kit::Window: it paints the composited image,
// passes the mouse on as touches and the wheel as scrolling, and offers
// the device's gestures as keys:
//   Ctrl+Z           shake
//   Ctrl+Left/Right  rotate the device a quarter turn
// Focus changes make the application active or inactive; closing the
// window ends it.
class WindowPresenter : public QWidget {
public:
    explicit WindowPresenter(std::shared_ptr<Window> window);
    ~WindowPresenter() override;

    std::shared_ptr<Window> window() const { return m_window; }
    // Follows the screen's size (after a rotation).
    void fitToScreen();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void rotate(bool clockwise);
    std::shared_ptr<Window> m_window;
};

} // namespace kit::platform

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
// The first show makes the application active; minimising it, or the
// desktop hiding it on another workspace, sends it to the background, and
// showing it again makes it active. Focus changes alone do neither.
// Closing the window ends it.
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
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void rotate(bool clockwise);
    std::shared_ptr<Window> m_window;
    bool m_watching_exposure { false };
    bool m_away { false }; // hidden by the desktop, not minimised
};

} // namespace kit::platform

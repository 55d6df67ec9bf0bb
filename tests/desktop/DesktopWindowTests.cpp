// The real application in the desktop window: the picture at two window
// sizes and full screen (kept under <build>/artifacts), and the keys on the
// application's own screens.

#include "ShellTestSupport.h"

#include "app/shell/ZFMenuViewController.h"
#include "kit/ui/SideMenuViewController.h"
#include "kit/platform/WindowPresenter.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TableView.h"
#include "kit/ui/Window.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QScreen>

#include <memory>
#include <tuple>
#include <vector>

namespace {

class DesktopWindowTest : public ShellTest {
protected:
    void start()
    {
        serveNoNotices();
        launch();
        settle(2);
        // As the application runs it: the picture drawn at the window's own
        // pixels per point.
        presenter = std::make_unique<kit::platform::WindowPresenter>(harness().window(), true);
        presenter->show();
    }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(presenter.get(), &press);
        harness().runDue();
    }
    // The widget as the desktop shows it, kept for a person to look at.
    QImage shown(const std::string& name)
    {
        harness().runDue();
        QImage image = presenter->grab().toImage();
        image.save(QString::fromStdString(artifactPath(name)));
        return image;
    }

    std::unique_ptr<kit::platform::WindowPresenter> presenter;
};

TEST_F(DesktopWindowTest, TheWindowScalesThePhonesPictureToAnySizeAndFullScreen)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const kit::Size points = harness().window()->bounds().size;

    struct Shot {
        const char* name;
        QSize size; // empty: full screen
    };
    for (const auto& shot : { Shot { "desktop-window-480x640.png", QSize(480, 640) },
                              Shot { "desktop-window-900x700.png", QSize(900, 700) },
                              Shot { "desktop-window-fullscreen.png", QSize() } }) {
        SCOPED_TRACE(shot.name);
        if (shot.size.isEmpty())
            presenter->showFullScreen();
        else
            presenter->resize(shot.size);
        QApplication::processEvents();
        if (!shot.size.isEmpty()) {
            ASSERT_EQ(presenter->size(), shot.size);
        }
        // The layout stays the phone's, in points.
        EXPECT_EQ(harness().window()->bounds().size, points);
        const QImage image = shown(shot.name);
        const QRectF picture = presenter->widgetRect(kit::Rect(kit::Point(), points));
        // Drawn one to one: the composited image is as wide as the picture.
        EXPECT_DOUBLE_EQ(kit::Screen::main().scale(), presenter->zoom() * presenter->devicePixelRatioF());
        EXPECT_NEAR(harness().window()->render().width(), picture.width() * presenter->devicePixelRatioF(), 1);
        EXPECT_NEAR(picture.width() / picture.height(), points.width / points.height, 0.01);
        EXPECT_TRUE(picture.width() >= image.width() - 1 || picture.height() >= image.height() - 1)
            << "the picture fills one direction";
        // Bars outside the picture are black; inside, the phone's picture
        // is the same, only scaled.
        if (picture.left() >= 2) {
            EXPECT_EQ(image.pixelColor(0, image.height() / 2), QColor(Qt::black));
        }
        if (picture.top() >= 2) {
            EXPECT_EQ(image.pixelColor(image.width() / 2, 0), QColor(Qt::black));
        }
        // (The window's own picture of the same moment: the dashboard may
        // still be filling in.)
        const QSize small(80, 142);
        const QImage scaled =
            image.copy(picture.toAlignedRect()).scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QImage reference = harness().window()->render().scaled(small, Qt::IgnoreAspectRatio,
                                                                     Qt::SmoothTransformation);
        long long difference = 0;
        for (int y = 0; y < reference.height(); ++y)
            for (int x = 0; x < reference.width(); ++x)
                difference += std::abs(qGray(scaled.pixel(x, y)) - qGray(reference.pixel(x, y)));
        EXPECT_LT(double(difference) / (reference.width() * reference.height()), 12.0);
    }
}

// Also run on larger screens of the offscreen platform (CMakeLists.txt), as
// a desktop without a window manager shows the window: at its first size.
TEST_F(DesktopWindowTest, TheFirstWindowIsAsLargeAsFitsTheScreenWithThePhonesShape)
{
    ASSERT_NO_FATAL_FAILURE(start());
    QApplication::processEvents();
    const kit::Size points = harness().window()->bounds().size;
    ASSERT_TRUE(presenter->screen());
    const QRect free = presenter->screen()->availableGeometry();
    const QSize size = presenter->size();
    SCOPED_TRACE(QStringLiteral("%1x%2 on a free area of %3x%4")
                     .arg(size.width())
                     .arg(size.height())
                     .arg(free.width())
                     .arg(free.height())
                     .toStdString());
    EXPECT_LE(size.width(), free.width());
    EXPECT_LE(size.height(), free.height());
    EXPECT_NEAR(double(size.width()) / size.height(), points.width / points.height, 0.01);
    EXPECT_TRUE(size.width() >= 0.85 * free.width() || size.height() >= 0.85 * free.height())
        << "the window uses the room it has";
    // No black bars in a window of the phone's shape.
    const QRectF picture = presenter->widgetRect(kit::Rect(kit::Point(), points));
    EXPECT_NEAR(picture.width(), size.width(), 1);
    EXPECT_NEAR(picture.height(), size.height(), 1);
    shown("desktop-window-first-on-" + std::to_string(free.width()) + "x" + std::to_string(free.height()) + ".png");
}

TEST_F(DesktopWindowTest, EscapeClosesTheMenuAndLeavesSettingsAsDoneDoes)
{
    ASSERT_NO_FATAL_FAILURE(start());
    auto container = app().sideMenuViewController();
    ASSERT_NO_FATAL_FAILURE(openMenu());
    ASSERT_TRUE(container->isMenuVisible());
    key(Qt::Key_Escape);
    settle();
    EXPECT_FALSE(container->isMenuVisible());

    // Settings, presented from the menu: Escape is its Done.
    ASSERT_NO_FATAL_FAILURE(openMenu());
    ASSERT_NO_FATAL_FAILURE(tapSettingsRow());
    ASSERT_TRUE(container->presentedViewController());
    key(Qt::Key_Escape);
    settle();
    EXPECT_FALSE(container->presentedViewController());
}

// A web page's widget over the window keeps the keys it may need, but one
// a reader clicked into still leaves the page with Escape or Alt+Left.
TEST_F(DesktopWindowTest, EscapeAndAltLeftLeaveAWebPageThatHasTheKeyboardAndItKeepsItsOtherKeys)
{
    ASSERT_NO_FATAL_FAILURE(start());
    struct Page : QWidget {
        using QWidget::QWidget;
        std::vector<int> keys;
        void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
    };
    // As a web view is: placed in the window, its focused part made later.
    auto* view = new QWidget(presenter.get());
    auto* focused = new Page(view);
    auto container = app().sideMenuViewController();
    for (const auto& [name, key, modifiers] :
         { std::tuple { "Escape", Qt::Key_Escape, Qt::NoModifier }, { "Alt+Left", Qt::Key_Left, Qt::AltModifier } }) {
        SCOPED_TRACE(name);
        ASSERT_NO_FATAL_FAILURE(openMenu());
        ASSERT_TRUE(container->isMenuVisible());
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(focused, &press);
        settle();
        EXPECT_FALSE(container->isMenuVisible());
    }
    EXPECT_TRUE(focused->keys.empty());
    for (int key : { Qt::Key_Backspace, Qt::Key_A, Qt::Key_Left }) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(focused, &press);
    }
    EXPECT_EQ(focused->keys, (std::vector<int> { Qt::Key_Backspace, Qt::Key_A, Qt::Key_Left }));
}

} // namespace

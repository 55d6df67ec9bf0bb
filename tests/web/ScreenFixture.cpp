/*
 * Prepares every screen test in a fixed order: the app's resources as the main bundle, registered
 * interface classes, a cleared vulgar-mode cache, a new store, fake web surfaces, and then the
 * harness. start() wraps a root controller in a navigation stack and launches the harness with a
 * delegate that shows that stack in a key window. TearDown releases the harness and the stack
 * before it removes the fake surfaces.
 */
#include "ScreenFixture.h"

#include "app/model/ItemModel.h"
#include "app/screenbase/ZFInterfaceClasses.h"
#include "app/screenbase/ZFVulgarMode.h"
#include "app/shell/ZFAppDelegate.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/InfoDictionary.h"
#include "kit/foundation/Random.h"
#include "kit/store/Store.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"
#include "tests/support/TestSupport.h"

namespace {

// Launch delegate for start(): it builds a window the size of the main screen, makes the shared
// stack its root controller and shows it. m_window holds a reference so the window outlives
// didFinishLaunching.
class StackDelegate : public kit::ApplicationDelegate {
public:
    explicit StackDelegate(std::shared_ptr<kit::NavigationController> stack) : m_stack(std::move(stack)) { }
    bool didFinishLaunching(kit::Application&, const kit::LaunchOptions&) override
    {
        m_window = kit::Window::make(kit::Screen::main().bounds());
        m_window->setRootViewController(m_stack);
        m_window->makeKeyAndVisible();
        return true;
    }

private:
    std::shared_ptr<kit::NavigationController> m_stack;
    std::shared_ptr<kit::Window> m_window;
};

} // namespace

void ScreenFixture::SetUp()
{
    kit::Bundle::setMainForTesting(ZORVANE_RESOURCES_DIR, kit::InfoDictionary(nlohmann::json::object()));
    ZFInterfaceClasses::registerAll();
    // Vulgar mode is cached for the process; test cases may share one.
    ZFVulgarMode::resetVulgarity();
    kit::store::Store::setLoggingEnabled(false);
    // Test cases may share a process (and its home): each gets its own store.
    static int stores = 0;
    // The counter is static, so the test cases in one process get screen-test-1.sqlite, then
    // screen-test-2.sqlite, and so on, under the shared temporary home.
    const auto file = "screen-test-" + std::to_string(++stores) + ".sqlite";
    ASSERT_TRUE(kit::store::Store::setupStoreAtPath(makeItemModel(), kit::testing::temporaryHome() / file));
    FakeWebSurface::install();
    m_harness = std::make_unique<kit::testing::ScreenHarness>();
}

void ScreenFixture::TearDown()
{
    m_harness.reset();
    m_stack.reset();
    FakeWebSurface::uninstall();
}

void ScreenFixture::start(std::shared_ptr<kit::ViewController> root)
{
    m_stack = kit::NavigationController::withRoot<kit::NavigationController>(std::move(root));
    m_harness->start(std::make_shared<StackDelegate>(m_stack));
}

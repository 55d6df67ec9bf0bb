#include "ControllerTestSupport.h"

#include "kit/platform/GuiSetup.h"
#include "kit/ui/Screen.h"

namespace kit::testing {

Recorder::Recorder(std::string name, Log log, std::string nib)
    : ViewController(std::move(nib))
    , m_name(std::move(name))
    , m_log(std::move(log))
{
}

void Recorder::note(const std::string& call, bool animated)
{
    m_log->push_back(m_name + "." + call + (animated ? "(a)" : ""));
}

void Recorder::viewDidLoad()
{
    note("load");
}
void Recorder::viewWillAppear(bool animated)
{
    note("willAppear", animated);
}
void Recorder::viewDidAppear(bool animated)
{
    note("didAppear", animated);
}
void Recorder::viewWillDisappear(bool animated)
{
    note("willDisappear", animated);
}
void Recorder::viewDidDisappear(bool animated)
{
    note("didDisappear", animated);
}
void Recorder::willMoveToParentViewController(const std::shared_ptr<ViewController>& parent)
{
    note(parent ? "willMove" : "willMove(nil)");
}
void Recorder::didMoveToParentViewController(const std::shared_ptr<ViewController>& parent)
{
    note(parent ? "didMove" : "didMove(nil)");
}
void Recorder::didReceiveMemoryWarning()
{
    note("memoryWarning");
}

void ScreenTest::SetUp()
{
    platform::ensureGuiApplication();
    m_app = Application::make();
    Application::setShared(m_app);
    m_window = Window::make(Screen::main().bounds());
    m_window->makeKeyAndVisible();
}

void ScreenTest::TearDown()
{
    m_window.reset();
    Application::setShared(nullptr);
}

std::vector<std::string> ScreenTest::takeLog()
{
    auto taken = std::move(*m_log);
    m_log->clear();
    return taken;
}

} // namespace kit::testing

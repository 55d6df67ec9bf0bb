#pragma once

#include "kit/ui/Application.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kit::testing {

using Log = std::shared_ptr<std::vector<std::string>>;

// A controller that writes each life-cycle call into a shared log as
// "<name>.<call>", "(a)" marking animated appearance calls.
class Recorder : public ViewController {
public:
    const std::string& name() const { return m_name; }

protected:
    Recorder(std::string name, Log log, std::string nib = {});
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void willMoveToParentViewController(const std::shared_ptr<ViewController>& parent) override;
    void didMoveToParentViewController(const std::shared_ptr<ViewController>& parent) override;
    void didReceiveMemoryWarning() override;

private:
    void note(const std::string& call, bool animated = false);
    std::string m_name;
    Log m_log;
};

// An application with a key window on the virtual clock, offscreen.
class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::vector<std::string> takeLog();

    VirtualClockScope m_clock;
    std::shared_ptr<Application> m_app;
    std::shared_ptr<Window> m_window;
    Log m_log { std::make_shared<std::vector<std::string>>() };
};

} // namespace kit::testing

#pragma once

#include "FakeWebSurface.h"
#include "kit/platform/testing/ScreenHarness.h"
#include "kit/ui/ApplicationDelegate.h"
#include "kit/ui/NavigationController.h"

#include <gtest/gtest.h>

#include <memory>

// One navigation stack in a window, headless on the virtual clock, with the
// application's resources, a fresh store and web views on fake surfaces.
class ScreenFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Shows `root` as the first screen of the stack.
    void start(std::shared_ptr<kit::ViewController> root);
    kit::testing::ScreenHarness& harness() { return *m_harness; }
    kit::NavigationController& stack() { return *m_stack; }
    // Lets a push or pop end.
    void settle() { m_harness->advance(1.0); }

private:
    std::unique_ptr<kit::testing::ScreenHarness> m_harness;
    std::shared_ptr<kit::NavigationController> m_stack;
};

#pragma once

#include "ShellTestSupport.h"

#include "app/about/ZFAboutViewController.h"

#include <atomic>
#include <memory>
#include <string>

namespace kit {
class LinkButton;
class NavigationController;
}

// The application with a support desk on the loopback server: it answers
// the unread count, the help articles and the feedback form, each as the
// test sets it; the server's notice list is empty so no alert covers the
// screens.
class AboutTest : public ShellTest {
protected:
    struct Desk {
        std::atomic<int> unread { 0 };
        std::atomic<int> articlesStatus { 200 };
        std::atomic<int> feedbackStatus { 201 };
    };

    void launchWithDesk();
    // Shows the About stack as the content and lets it settle.
    void showAboutPage();

    ZFAboutViewController& page();
    std::shared_ptr<kit::NavigationController> aboutStack();
    // The link button whose URL is `url`, once the page is laid out.
    std::shared_ptr<kit::LinkButton> linkTo(const std::string& url);
    // What the side-menu container presents, as a navigation stack.
    std::shared_ptr<kit::NavigationController> presentedStack();

    std::shared_ptr<Desk> m_desk { std::make_shared<Desk>() };
};

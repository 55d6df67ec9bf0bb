/*
 * These fixture helpers drive the About page against a fake support desk. launchWithDesk makes the
 * content server answer the desk endpoints from the shared m_desk state, then launches the app
 * pointed at that server and waits for the first request. Tests call it before showAboutPage,
 * which selects the About menu item. page, aboutStack and presentedStack reach the controllers the
 * tests inspect. linkTo finds a link button by its exact URL.
 */
#include "AboutTestSupport.h"

#include "app/screenbase/ZFNavigationController.h"
#include "kit/attachments/LinkButton.h"
#include "kit/supportdesk/SupportDeskClient.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/SideMenuViewController.h"

void AboutTest::launchWithDesk()
{
    // The handler keeps its own copy of m_desk and reads unread at each request. A count a test
    // changes later therefore shows in the next response.
    auto desk = m_desk;
    server().setHandler(
        [desk](const zorvane::ContentServer::Request& request) -> std::optional<zorvane::ContentServer::Response> {
            zorvane::ContentServer::Response response;
            response.contentType = "application/json";
            if (request.path == "/mobile-notifications.json") {
                response.body = "[]";
            } else if (request.path == "/api/v1/unread-count") {
                response.body = "{\"unread\": " + std::to_string(desk->unread.load()) + "}";
            } else if (request.path == "/api/v1/articles") {
                response.status = desk->articlesStatus;
                // Three articles: one whose body holds angle brackets, one without a body and one
                // without a title.
                response.body = R"({"articles": [{"title": "Pictures do not load", "body": "Check the <connection>."},
                                             {"title": "Where are the shorts?"}, {"body": "no title"}]})";
            } else if (request.path == "/api/v1/feedback" && request.method == "POST") {
                response.status = desk->feedbackStatus;
                response.body = "{}";
            } else {
                // Any other path, or a feedback request that is not a POST, gets no response from
                // this handler.
                return std::nullopt;
            }
            return response;
        });
    launch(nullptr,
           { { "SupportDeskHost", kServerHost },
             { "SupportDeskAppKey", "test-key" },
             { "SupportDeskAppSecret", "test-secret" } });
    // The count the delegate asked for when the application became active.
    ASSERT_TRUE(harness().runUntil([&] { return server().requests().size() > 0; }));
    settle(0.5);
}

void AboutTest::showAboutPage()
{
    app().switchToControllerForItem(ZFMenuItemAbout, false);
    settle();
}

ZFAboutViewController& AboutTest::page()
{
    // The About stack's first controller is taken to be the page; the result of the cast is
    // dereferenced without a check.
    return *std::dynamic_pointer_cast<ZFAboutViewController>(app().aboutController()->viewControllers().front());
}

std::shared_ptr<kit::NavigationController> AboutTest::aboutStack()
{
    return app().aboutController();
}

std::shared_ptr<kit::LinkButton> AboutTest::linkTo(const std::string& url)
{
    // Settles briefly before searching. The URL written out must equal url exactly, so a trailing
    // slash would not match.
    settle(0.1);
    return harness().findView<kit::LinkButton>(
        [&](const kit::LinkButton& button) { return button.url() && button.url()->absoluteString() == url; });
}

std::shared_ptr<kit::NavigationController> AboutTest::presentedStack()
{
    // The cast yields null when nothing is presented or when what is presented is not a navigation
    // controller.
    return std::dynamic_pointer_cast<kit::NavigationController>(
        app().sideMenuViewController()->presentedViewController());
}

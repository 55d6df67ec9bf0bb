#include "app/screenbase/ZFWebViewController.h"

ZFWebViewController::ZFWebViewController(std::string nibName) : kit::ViewController(std::move(nibName))
{
    registerOutlet("webView", m_web_view);
}

void ZFWebViewController::loadView()
{
    // The interface file names the web view class.
    kit::WebView::registerInterfaceClass();
    kit::ViewController::loadView();
}

void ZFWebViewController::viewDidLoad()
{
    kit::ViewController::viewDidLoad();
    if (!m_web_view)
        return;
    m_web_view->setBackgroundColor(kit::Color::black());
    // The players embedded in the pages shown here are scripts.
    m_web_view->setJavaScriptEnabled(true);
    // The page is one player's frame: when that cannot be loaded, the page
    // has failed, and the error page says so instead of the engine's own.
    m_web_view->setReportsFrameFailures(true);
}

void ZFWebViewController::viewWillAppear(bool animated)
{
    kit::ViewController::viewWillAppear(animated);
    if (!m_content_block || !m_web_view)
        return;
    m_web_view->loadHTMLString(m_content_block(), std::nullopt);
}

void ZFWebViewController::didFailLoadWithError(kit::WebView&, const kit::Error& error)
{
    // A load replaced by a newer one is cancelled; the newer page stays.
    if (error.code == kit::WebView::kErrorCancelled)
        return;
    showError();
}

void ZFWebViewController::showError()
{
    if (m_web_view)
        m_web_view->loadHTMLString(kErrorPageHTML, std::nullopt);
}

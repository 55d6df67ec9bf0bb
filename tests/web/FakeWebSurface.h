/*
 * Test double for a WebView's surface. install registers a factory so that each WebView created
 * afterwards gets a FakeWebSurface bound to it, and uninstall clears the factory again. Load
 * requests are appended to loads, navigation calls increase counters, and settings are kept in
 * public fields for tests to check. fail sends an error back to the view.
 */
#pragma once

#include "kit/web/WebView.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Stands in for the browser engine: remembers what the web view was asked
// to load and lets a test report load events back.
class FakeWebSurface final : public kit::WebViewSurface {
public:
    struct Load {
        std::optional<std::string> html;
        std::optional<kit::URL> url; // the request, or the base URL of an HTML text
    };

    // Holds a reference to the view, so the surface must not outlive it.
    explicit FakeWebSurface(kit::WebView& view) : m_view(view) { }
    static void install()
    {
        kit::WebView::setSurfaceFactory([](kit::WebView& view) { return std::make_unique<FakeWebSurface>(view); });
    }
    static void uninstall() { kit::WebView::setSurfaceFactory({}); }

    void loadHTML(const std::string& html, const std::optional<kit::URL>& baseURL) override
    {
        loads.push_back({ html, baseURL });
    }
    void load(const kit::URL& url) override { loads.push_back({ std::nullopt, url }); }
    void stop() override { ++stops; }
    void reload() override { ++reloads; }
    void goBack() override { ++backs; }
    void goForward() override { ++forwards; }
    bool canGoBack() const override { return backAvailable; }
    bool canGoForward() const override { return false; }
    bool isLoading() const override { return false; }
    // Reports the URL of the last load; for HTML text that is its base URL, which may be empty.
    std::optional<kit::URL> currentURL() const override { return loads.empty() ? std::nullopt : loads.back().url; }
    std::string pageTitle() const override { return title; }
    void setPageBackgroundColor(const kit::Color& color) override { background = color; }
    void setJavaScriptEnabled(bool on) override { javaScript = on; }

    // Empty when nothing has been loaded or when the last load was a URL rather than HTML.
    std::optional<std::string> lastHTML() const { return loads.empty() ? std::nullopt : loads.back().html; }
    // Reports a failure in the URL error domain with the given code, as a failed load would.
    void fail(long code) { m_view.surfaceDidFail({ kit::kURLErrorDomain, code, "failed" }); }
    kit::WebView& view() { return m_view; }

    std::vector<Load> loads;
    int stops { 0 };
    int reloads { 0 };
    int backs { 0 };
    int forwards { 0 };
    bool backAvailable { false };
    bool javaScript { false };
    std::string title;
    std::optional<kit::Color> background;

private:
    kit::WebView& m_view;
};

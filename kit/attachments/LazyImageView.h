#pragma once

#include "kit/foundation/Error.h"
#include "kit/foundation/URL.h"
#include "kit/network/URLSession.h"
#include "kit/ui/ImageView.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace kit {

class LazyImageView;

class LazyImageViewDelegate {
public:
    virtual ~LazyImageViewDelegate() = default;
    // The picture arrived; its size in points (zero by zero when the
    // answer was no picture). Always on the main thread.
    virtual void didChangeImageSize(LazyImageView& view, const Size& size) = 0;
};

// An image view that loads the picture at its URL by itself once it is in
// a view tree and has no image. The download goes through the hook
// loadImageAtURL(), which subclasses may replace: whatever fetches the
// bytes feeds them into the download callbacks below (from any thread),
// and the view makes, shows and reports the picture on the main thread.
class LazyImageView : public ImageView {
public:
    // Posted (object: the view) when a download starts.
    static constexpr const char* kWillStartDownloadNotification = "kit.LazyImageViewWillStartDownload";
    // Answers larger than this are dropped as failures.
    static constexpr size_t kMaxDownloadBytes = 64u << 20;

    static std::shared_ptr<LazyImageView> make(const Rect& frame = {});
    ~LazyImageView() override;

    std::weak_ptr<LazyImageViewDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::weak_ptr<LazyImageViewDelegate> delegate) { m_delegate = std::move(delegate); }

    const std::optional<URL>& url() const { return m_url; }
    void setURL(std::optional<URL> url);

    bool isLoading() const;
    // Starts loading now if there is a URL, no image and no load running.
    void startLoadingIfNeeded();

    // The download hook: the default posts kWillStartDownloadNotification
    // and fetches the URL with a plain URL session.
    virtual void loadImageAtURL(const URL& url);

    // Download callbacks, callable from any thread.
    virtual void didReceiveResponse(const std::optional<URLResponse>& response);
    virtual void didReceiveData(const std::string& bytes);
    virtual void didFinishLoading();
    virtual void didFail(const Error& error);

    // Forgets the pictures kept for views of the same URL.
    static void clearImageCache();

    void didMoveToSuperview() override;

protected:
    LazyImageView() = default;
    void postWillStartDownload();

private:
    void finish(std::shared_ptr<Image> image, bool ok);
    void apply(std::shared_ptr<Image> image, bool ok);

    std::weak_ptr<LazyImageViewDelegate> m_delegate;
    std::optional<URL> m_url;
    mutable std::mutex m_mutex;
    bool m_loading { false };
    bool m_failed { false };
    std::string m_data;
    std::optional<URL> m_loading_url;
};

} // namespace kit

/*
 * Loads a view's picture from its URL once the view is in a tree, through a process-wide picture
 * cache and one shared URL session. startLoadingIfNeeded marks the view as loading and records the
 * URL, then either replays a cached picture on the main queue or calls loadImageAtURL, whose
 * answer flows through didReceiveResponse, didReceiveData, and didFinishLoading or didFail. Those
 * hand the result to finish, which moves to the main thread, where apply drops results for a URL
 * the view no longer holds, clears the loading flag, and shows and reports the picture. m_mutex
 * guards the flags and the buffer shared between download threads and the main thread.
 */
#include "kit/attachments/LazyImageView.h"

#include "kit/foundation/DispatchQueue.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/ProcessState.h"
#include "kit/foundation/RunLoop.h"

#include <deque>
#include <map>

namespace kit {

namespace {

// Views are made again whenever a text is laid out anew; the pictures they
// loaded are kept a while so a new view shows its picture at once.
class PictureCache {
public:
    // A function-local static, made on first use; its construction is thread-safe under C++11.
    static PictureCache& shared()
    {
        static PictureCache cache;
        return cache;
    }
    // A lookup does not move the entry in m_order, so eviction follows insertion order, not use.
    std::shared_ptr<Image> find(const std::string& url)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_images.find(url);
        return it == m_images.end() ? nullptr : it->second;
    }
    void put(const std::string& url, std::shared_ptr<Image> image)
    {
        std::lock_guard lock(m_mutex);
        // A URL already present keeps its old picture and place, because emplace does not
        // overwrite; only new keys join m_order, so each key appears there once.
        if (m_images.emplace(url, std::move(image)).second)
            m_order.push_back(url);
        // Evicts the oldest insertions until at most 64 remain; the 65th distinct URL put evicts
        // the first.
        while (m_order.size() > kCapacity) {
            m_images.erase(m_order.front());
            m_order.pop_front();
        }
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_images.clear();
        m_order.clear();
    }

private:
    static constexpr size_t kCapacity = 64;
    std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<Image>> m_images;
    std::deque<std::string> m_order;
};

// One session for every default download, made on the first call with a default configuration.
std::shared_ptr<URLSession> plainSession()
{
    static auto session = URLSession::make(URLSession::Configuration {});
    return session;
}

// Registered at static initialisation, so the process-state reset empties the picture cache in its
// caches stage.
const ProcessStateReset g_reset_pictures { ResetOrder::Caches, [] { PictureCache::shared().clear(); } };

} // namespace

std::shared_ptr<LazyImageView> LazyImageView::make(const Rect& frame)
{
    auto view = create<LazyImageView>();
    view->initFrame(frame);
    return view;
}

LazyImageView::~LazyImageView() = default;

void LazyImageView::setURL(std::optional<URL> url)
{
    if (url == m_url)
        return;
    m_url = std::move(url);
    std::lock_guard lock(m_mutex);
    // A load under way is for the old URL; its answer is dropped.
    m_loading = false;
    // Clearing m_failed lets the new URL be tried even when the old one failed; with m_loading
    // cleared, the download callbacks and apply ignore anything still arriving.
    m_failed = false;
    m_data.clear();
}

bool LazyImageView::isLoading() const
{
    std::lock_guard lock(m_mutex);
    return m_loading;
}

void LazyImageView::didMoveToSuperview()
{
    ImageView::didMoveToSuperview();
    // Only being added to a superview starts a load; removal leaves a running load alone.
    if (superview())
        startLoadingIfNeeded();
}

void LazyImageView::startLoadingIfNeeded()
{
    if (!m_url || image())
        return;
    {
        std::lock_guard lock(m_mutex);
        // Checked and set under one lock, so two callers cannot both start; a failed URL stays
        // failed until setURL changes it.
        if (m_loading || m_failed)
            return;
        m_loading = true;
        // Records which URL this load is for, so apply can tell whether m_url changed meanwhile.
        m_loading_url = m_url;
        m_data.clear();
    }
    // Keyed by absoluteString, the same key didFinishLoading stores under.
    if (auto cached = PictureCache::shared().find(m_url->absoluteString())) {
        // Reported one turn later, so a delegate never hears from a view
        // it is still placing.
        std::weak_ptr<LazyImageView> weak = std::static_pointer_cast<LazyImageView>(shared_from_this());
        // The weak pointer lets the view be destroyed before the queued call runs, which then does
        // nothing.
        DispatchQueue::main()->async([weak, cached] {
            if (auto self = weak.lock())
                self->apply(cached, true);
        });
        return;
    }
    // On a cache miss the possibly overridden hook fetches, with m_loading already set so its
    // callbacks are accepted.
    loadImageAtURL(*m_url);
}

void LazyImageView::postWillStartDownload()
{
    NotificationCenter::defaultCenter().post(kWillStartDownloadNotification, this);
}

void LazyImageView::loadImageAtURL(const URL& url)
{
    postWillStartDownload();
    std::weak_ptr<LazyImageView> weak = std::static_pointer_cast<LazyImageView>(shared_from_this());
    // The completion may run on any thread; the captured url is compared with the view's current
    // m_url to drop stale answers.
    plainSession()->dataTask(url.absoluteString(),
                             [weak, url](std::optional<std::string> data, std::optional<URLResponse> response,
                                         std::optional<Error> error) {
                                 auto self = weak.lock();
                                 // An answer for a URL the view no longer wants is dropped.
                                 if (!self || self->m_url != url)
                                     return;
                                 if (error || !data) {
                                     // A missing body without an error still counts as a failure,
                                     // reported as kURLErrorUnknown.
                                     self->didFail(error.value_or(Error { kURLErrorDomain, kURLErrorUnknown, "" }));
                                     return;
                                 }
                                 // The whole body arrives at once, and the three callbacks run in
                                 // the order a streaming fetcher would call them.
                                 self->didReceiveResponse(response);
                                 self->didReceiveData(*data);
                                 self->didFinishLoading();
                             });
}

void LazyImageView::didReceiveResponse(const std::optional<URLResponse>&)
{
    std::lock_guard lock(m_mutex);
    // A new response restarts the buffer, dropping bytes from an earlier response of the same
    // load.
    m_data.clear();
}

void LazyImageView::didReceiveData(const std::string& bytes)
{
    bool tooLarge = false;
    {
        std::lock_guard lock(m_mutex);
        // Bytes arriving after the load ended or was reset by setURL are ignored.
        if (!m_loading)
            return;
        // The limit applies to the running total: with 60 MiB buffered, a further 5 MiB chunk
        // passes the 64 MiB kMaxDownloadBytes and fails the load instead of growing m_data.
        if (m_data.size() + bytes.size() > kMaxDownloadBytes)
            tooLarge = true;
        else
            m_data += bytes;
    }
    // Called after the lock is released, because didFail takes m_mutex itself and a std::mutex
    // cannot be locked twice by one thread.
    if (tooLarge)
        didFail(Error { kURLErrorDomain, kURLErrorUnknown, "The picture is too large." });
}

void LazyImageView::didFinishLoading()
{
    std::string data;
    std::optional<URL> url;
    {
        std::lock_guard lock(m_mutex);
        if (!m_loading)
            return;
        // The swap empties m_data under the lock and lets decoding run without it.
        data.swap(m_data);
        url = m_loading_url;
    }
    // An empty body gives no image, yet finish is still told ok, so apply reports a zero size
    // instead of marking the URL failed.
    auto image = data.empty() ? nullptr : Image::fromData(data);
    // Only real pictures are cached, and under the URL the load was for, not whatever m_url is
    // now.
    if (image && url)
        PictureCache::shared().put(url->absoluteString(), image);
    finish(std::move(image), true);
}

void LazyImageView::didFail(const Error&)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_loading)
            return;
        m_data.clear();
    }
    // With ok false, apply sets m_failed and tells no delegate.
    finish(nullptr, false);
}

void LazyImageView::finish(std::shared_ptr<Image> image, bool ok)
{
    // On the main thread apply runs at once; otherwise it is posted there, so setImage and the
    // delegate only ever run on the main thread.
    if (RunLoop::isMainThread()) {
        apply(std::move(image), ok);
        return;
    }
    std::weak_ptr<LazyImageView> weak = std::static_pointer_cast<LazyImageView>(shared_from_this());
    DispatchQueue::main()->async([weak, image = std::move(image), ok]() mutable {
        if (auto self = weak.lock())
            self->apply(std::move(image), ok);
    });
}

void LazyImageView::apply(std::shared_ptr<Image> image, bool ok)
{
    {
        std::lock_guard lock(m_mutex);
        // Drops the result when no load is marked or the URL changed since the load began; a
        // cached replay queued before setURL with another URL finds m_loading cleared and is
        // ignored.
        if (!m_loading || m_loading_url != m_url)
            return;
        m_loading = false;
        // A failed URL is not asked again by this view.
        m_failed = !ok;
    }
    if (!ok)
        return;
    if (image)
        setImage(image);
    // The delegate is held weakly, and one already destroyed is skipped.
    if (auto delegate = m_delegate.lock())
        delegate->didChangeImageSize(*this, image ? image->size() : Size());
}

void LazyImageView::clearImageCache()
{
    // Affects only later lookups; views already showing a picture keep it.
    PictureCache::shared().clear();
}

} // namespace kit

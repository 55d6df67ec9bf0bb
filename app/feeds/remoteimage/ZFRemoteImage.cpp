#include "app/feeds/remoteimage/ZFRemoteImage.h"

#include "kit/foundation/DispatchQueue.h"
#include "kit/images/ImageManager.h"
#include "kit/ui/Screen.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace {

// The views' stored URLs. Views offer no storage of their own for this, so
// the URLs live here, keyed by the view and dropped once the view is gone;
// an entry counts only for the very view it was made for (same owner), not
// for a later view that happens to reuse the address.
class StoredURLs {
public:
    static StoredURLs& shared()
    {
        static StoredURLs* table = new StoredURLs; // used until the process ends
        return *table;
    }

    std::optional<kit::URL> get(const kit::ImageView& view)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_entries.find(&view);
        if (it == m_entries.end())
            return std::nullopt;
        auto owner = it->second.view.lock();
        if (owner.get() != &view)
            return std::nullopt;
        return it->second.url;
    }

    // Stores `url` for the view unless a later call (a higher ticket) has
    // stored its own already: the calls' work runs on a concurrent queue and
    // may overtake one another. True when the stored URL changed.
    bool set(const std::shared_ptr<kit::ImageView>& view, const kit::URL& url, uint64_t ticket)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_entries.find(view.get());
        if (it != m_entries.end() && it->second.view.lock() == view) {
            if (ticket < it->second.ticket)
                return false;
            it->second.ticket = ticket;
            if (it->second.url == url)
                return false;
            it->second.url = url;
            return true;
        }
        m_entries.insert_or_assign(view.get(), Entry { view, url, ticket });
        if (m_entries.size() >= m_sweep_at) {
            std::erase_if(m_entries, [](const auto& item) { return item.second.view.expired(); });
            m_sweep_at = std::max<size_t>(64, m_entries.size() * 2);
        }
        return true;
    }

    // Taken on the caller's thread, in call order.
    uint64_t nextTicket() { return ++m_tickets; }

private:
    struct Entry {
        std::weak_ptr<kit::ImageView> view;
        kit::URL url;
        uint64_t ticket { 0 };
    };
    std::mutex m_mutex;
    std::unordered_map<const kit::ImageView*, Entry> m_entries;
    size_t m_sweep_at { 64 };
    std::atomic<uint64_t> m_tickets { 0 };
};

// The pixels a view shows of its picture when it scales the picture to its
// bounds; nothing when it draws the picture at its own size or has no size
// yet (the picture is then kept whole).
kit::Size shownPixels(const kit::ImageView& view)
{
    switch (view.contentMode()) {
    case kit::ContentMode::ScaleToFill:
    case kit::ContentMode::ScaleAspectFit:
    case kit::ContentMode::ScaleAspectFill: break;
    default: return {};
    }
    const kit::Size points = view.bounds().size;
    if (points.width <= 0 || points.height <= 0)
        return {};
    const double scale = kit::Screen::main().scale();
    return { points.width * scale, points.height * scale };
}

} // namespace

std::optional<kit::URL> ZFRemoteImage::url(const kit::ImageView& view)
{
    return StoredURLs::shared().get(view);
}

void ZFRemoteImage::loadFromURLString(const std::shared_ptr<kit::ImageView>& view,
                                      const std::optional<std::string>& text, Completion completion)
{
    if (!text || text->empty()) {
        if (completion)
            completion(nullptr, std::nullopt);
        return;
    }
    loadFromURL(view, kit::URL::parse(kit::addPercentEscapes(*text)), std::move(completion));
}

void ZFRemoteImage::loadFromURL(const std::shared_ptr<kit::ImageView>& view, const std::optional<kit::URL>& url,
                                Completion completion)
{
    if (!completion)
        completion = [](std::shared_ptr<kit::Image>, std::optional<kit::Error>) {};
    if (!view || !url || url->absoluteString().empty()) {
        completion(nullptr, std::nullopt);
        return;
    }
    const uint64_t ticket = StoredURLs::shared().nextTicket();
    const kit::Size shown = shownPixels(*view);
    kit::DispatchQueue::global()->async([view, url = *url, completion, ticket, shown] {
        auto main = kit::DispatchQueue::main();
        // Written before the service is asked, so a callback of an older
        // request always sees this newer URL.
        if (StoredURLs::shared().set(view, url, ticket))
            main->async([view] { view->setImage(nullptr); });
        kit::ImageManager::Options options;
        options.refreshCached = true;
        options.shownPixels = shown;
        kit::ImageManager::shared()->loadImage(
            url, options, nullptr,
            [view, url, completion, main](std::shared_ptr<kit::Image> image, std::optional<kit::Error> error,
                                          kit::ImageCacheType, bool finished, std::optional<kit::URL>) {
                if (!finished)
                    return;
                if (!image || error) {
                    completion(nullptr, error);
                    return;
                }
                main->async([view, url, image, completion] {
                    if (ZFRemoteImage::url(*view) == url)
                        view->setImage(image);
                    completion(view->image(), std::nullopt);
                });
            });
    });
}

/*
 * Holds one photo's source, caption and loaded image, and loads it through an ImageManager: the
 * one installed with setImageManager, or ImageManager::shared(). loadUnderlyingImageAndNotify
 * starts a load tagged with a generation number. Its progress and completion callbacks hold the
 * photo only weakly and drop any answer whose generation no longer matches m_generation. This is
 * how unloadUnderlyingImage and later loads make older answers harmless. finish records the
 * outcome and calls the loaded handler.
 */
#include "kit/photos/Photo.h"

#include "kit/foundation/DispatchQueue.h"
#include "kit/foundation/ProcessState.h"
#include "kit/images/ImageManager.h"

#include <algorithm>

namespace kit {

namespace {
// A function-local static, so the slot exists on first use. The ProcessStateReset below empties it
// along with the caches.
std::shared_ptr<ImageManager>& managerSlot()
{
    static std::shared_ptr<ImageManager> manager;
    return manager;
}

const ProcessStateReset g_reset_manager { ResetOrder::Caches, [] { managerSlot().reset(); } };
} // namespace

std::shared_ptr<Photo> Photo::withURL(std::optional<URL> url, std::optional<std::string> caption)
{
    // std::make_shared cannot reach the private constructor, so the Photo is created with new.
    std::shared_ptr<Photo> photo(new Photo);
    photo->m_url = std::move(url);
    photo->m_caption = std::move(caption);
    return photo;
}

std::shared_ptr<Photo> Photo::withImage(std::shared_ptr<Image> image, std::optional<std::string> caption)
{
    std::shared_ptr<Photo> photo(new Photo);
    photo->m_image = std::move(image);
    photo->m_caption = std::move(caption);
    // A photo built from an image counts as fully loaded from the start.
    if (photo->m_image)
        photo->m_progress = 1;
    return photo;
}

void Photo::setImageManager(std::shared_ptr<ImageManager> manager)
{
    managerSlot() = std::move(manager);
}

std::shared_ptr<ImageManager> Photo::imageManager()
{
    return managerSlot() ? managerSlot() : ImageManager::shared();
}

void Photo::loadUnderlyingImageAndNotify()
{
    if (m_loading)
        return;
    std::weak_ptr<Photo> weak = weak_from_this();
    if (m_image) {
        // Told on a later turn, as a load would be, so the caller finishes
        // setting up before it hears back.
        DispatchQueue::main()->async([weak] {
            if (auto photo = weak.lock(); photo && photo->m_image && photo->m_on_loaded)
                photo->m_on_loaded(*photo);
        });
        return;
    }
    m_loading = true;
    m_error.reset();
    m_progress = 0;
    m_progress_known = false;
    // Each load gets a fresh number. Both callbacks compare it with m_generation and ignore
    // answers from superseded loads.
    const unsigned generation = ++m_generation;
    imageManager()->loadImage(
        m_url, {},
        [weak, generation](long long received, long long expected) {
            auto photo = weak.lock();
            // An unknown total (expected of 0 or less) leaves progress untouched rather than
            // dividing by it. For example, 300 of 1200 bytes gives 0.25.
            if (!photo || photo->m_generation != generation || expected <= 0)
                return;
            photo->m_progress = std::clamp(double(received) / double(expected), 0.0, 1.0);
            photo->m_progress_known = true;
            if (photo->m_on_progress)
                photo->m_on_progress(*photo, photo->m_progress);
        },
        [weak, generation](std::shared_ptr<Image> image, std::optional<Error> error, ImageCacheType, bool finished,
                           std::optional<URL>) {
            auto photo = weak.lock();
            if (!photo || photo->m_generation != generation)
                return;
            // A refreshed copy may follow a cached one; either is shown.
            if (image || finished)
                photo->finish(std::move(image), std::move(error));
        });
}

void Photo::finish(std::shared_ptr<Image> image, std::optional<Error> error)
{
    m_loading = false;
    m_image = std::move(image);
    // An error is kept only when no image arrived, so a late image wipes an earlier failure.
    m_error = m_image ? std::nullopt : std::move(error);
    m_progress = m_image ? 1 : 0;
    if (m_on_loaded)
        m_on_loaded(*this);
}

void Photo::unloadUnderlyingImage()
{
    // A photo made from an image has nothing to load it again from.
    if (!m_url)
        return;
    // Bumping the generation makes a load still under way discard its answer instead of bringing
    // the image back.
    ++m_generation;
    m_loading = false;
    m_image.reset();
    m_progress = 0;
}

} // namespace kit

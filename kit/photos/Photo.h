#pragma once

#include "kit/foundation/Error.h"
#include "kit/foundation/URL.h"
#include "kit/graphics/Image.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kit {

class ImageManager;

// One picture of a photo browser: where it comes from, its caption and, once
// loaded, the image. Loading goes through the image download-and-cache
// service; progress and the end of loading are reported on the main thread
// to the one observer that shows the photo (the browser's page).
class Photo : public std::enable_shared_from_this<Photo> {
public:
    // Progress from 0 to 1.
    using ProgressHandler = std::function<void(Photo& photo, double progress)>;
    // The image is loaded (underlyingImage() set) or loading failed (null).
    using LoadedHandler = std::function<void(Photo& photo)>;

    static std::shared_ptr<Photo> withURL(std::optional<URL> url, std::optional<std::string> caption = std::nullopt);
    static std::shared_ptr<Photo> withImage(std::shared_ptr<Image> image,
                                            std::optional<std::string> caption = std::nullopt);

    const std::optional<URL>& photoURL() const { return m_url; }
    const std::optional<std::string>& caption() const { return m_caption; }
    void setCaption(std::optional<std::string> caption) { m_caption = std::move(caption); }

    // Null until loaded.
    const std::shared_ptr<Image>& underlyingImage() const { return m_image; }
    bool isLoading() const { return m_loading; }
    double progress() const { return m_progress; }
    // Whether the size of what is loading is known, so progress() means
    // something; until then the picture is only on its way.
    bool isProgressKnown() const { return m_progress_known; }
    const std::optional<Error>& loadError() const { return m_error; }

    // Starts loading unless the image is there or already on its way; when
    // it is there, the loaded handler runs on the main queue's next turn.
    void loadUnderlyingImageAndNotify();
    // Drops a loaded image (pages far from the current one); a load under
    // way keeps going and its answer is ignored.
    void unloadUnderlyingImage();

    void setProgressHandler(ProgressHandler handler) { m_on_progress = std::move(handler); }
    void setLoadedHandler(LoadedHandler handler) { m_on_loaded = std::move(handler); }

    // The service photos load through; nothing set means ImageManager::shared().
    static void setImageManager(std::shared_ptr<ImageManager> manager);
    static std::shared_ptr<ImageManager> imageManager();

private:
    Photo() = default;
    void finish(std::shared_ptr<Image> image, std::optional<Error> error);

    std::optional<URL> m_url;
    std::optional<std::string> m_caption;
    std::shared_ptr<Image> m_image;
    std::optional<Error> m_error;
    bool m_loading { false };
    double m_progress { 0 };
    bool m_progress_known { false };
    unsigned m_generation { 0 };
    ProgressHandler m_on_progress;
    LoadedHandler m_on_loaded;
};

} // namespace kit

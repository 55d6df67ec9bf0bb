/*
 * Makes shared Image objects from decoded pixels, bytes, files or named resources, and encodes
 * them back to PNG. named() splits the name into base and extension and checks a process-wide
 * cache under a mutex. It then tries the @2x resource at scale 2 before the plain one at scale 1,
 * and caches only what it found. Images already handed out outlive clearNamedCache() through their
 * shared pointers.
 */
#include "kit/graphics/Image.h"

#include <QBuffer>
#include <QByteArray>
#include <QFileInfo>
#include <QImageReader>

#include <map>
#include <mutex>

#if __has_include("kit/foundation/Bundle.h")
#include "kit/foundation/Bundle.h"
#define KIT_HAVE_BUNDLE 1
#endif

namespace kit {

namespace {

std::mutex g_named_mutex;
std::map<std::string, std::shared_ptr<Image>> g_named;

std::string resourcePath(const std::string& base, const std::string& type)
{
#ifdef KIT_HAVE_BUNDLE
    auto path = Bundle::main().pathForResource(base, type);
    if (path && !path->empty())
        return *path;
#else
    (void)base;
    (void)type;
#endif
    return {};
}

} // namespace

// A scale of zero or below, or NaN, becomes 1, so size() never divides by zero.
Image::Image(QImage image, double scale) : m_image(std::move(image)), m_scale(scale > 0 ? scale : 1)
{
}

std::shared_ptr<Image> Image::fromQImage(QImage image, double scale)
{
    if (image.isNull())
        return nullptr;
    return std::make_shared<Image>(std::move(image), scale);
}

size_t Image::decoderLimitBytes()
{
    const int megabytes = QImageReader::allocationLimit();
    // Zero means the decoder sets no limit; a picture still needs one.
    return static_cast<size_t>(megabytes > 0 ? megabytes : 256) * 1024 * 1024;
}

std::shared_ptr<Image> Image::fromData(const std::string& bytes, double scale)
{
    QImage img;
    if (bytes.empty() || !img.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size())))
        return nullptr;
    return fromQImage(std::move(img), scale);
}

std::shared_ptr<Image> Image::fromFile(const std::string& path, double scale)
{
    QImage img;
    if (path.empty() || !img.load(QString::fromStdString(path)))
        return nullptr;
    return fromQImage(std::move(img), scale);
}

std::shared_ptr<Image> Image::named(const std::string& name)
{
    if (name.empty())
        return nullptr;
    std::string base = name;
    std::string type = "png";
    // A dot at index 0 is not an extension. ".png" keeps base ".png" and type "png", so its key is
    // ".png.png"; "icon.jpg" gives key "icon.jpg".
    if (auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) {
        base = name.substr(0, dot);
        type = name.substr(dot + 1);
    }
    const std::string key = base + "." + type;
    {
        std::lock_guard lock(g_named_mutex);
        auto it = g_named.find(key);
        if (it != g_named.end())
            return it->second;
    }
    std::shared_ptr<Image> image;
    // A base that already ends in @2x skips this step and is loaded by the plain lookup at scale
    // 1.
    if (base.size() < 3 || base.compare(base.size() - 3, 3, "@2x") != 0) {
        if (auto path = resourcePath(base + "@2x", type); !path.empty())
            image = fromFile(path, 2.0);
    }
    if (!image) {
        if (auto path = resourcePath(base, type); !path.empty())
            image = fromFile(path, 1.0);
    }
    // Failed lookups are not cached, so a missing picture is searched for again on every call.
    if (image) {
        std::lock_guard lock(g_named_mutex);
        g_named[key] = image;
    }
    return image;
}

void Image::clearNamedCache()
{
    std::lock_guard lock(g_named_mutex);
    g_named.clear();
}

std::string Image::pngData() const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!m_image.save(&buffer, "PNG"))
        return {};
    return std::string(bytes.constData(), size_t(bytes.size()));
}

} // namespace kit

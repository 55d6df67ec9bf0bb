#pragma once

#include "kit/graphics/Size.h"

#include <QImage>

#include <cstddef>
#include <memory>
#include <string>

namespace kit {

// An immutable picture: pixels plus the scale they were made for, so its
// size in points is pixels / scale. Shared through std::shared_ptr; "no
// image" is a null pointer.
class Image {
public:
    // From the application's resources: `name` with or without an
    // extension; "name@2x.png" is preferred when present and taken at scale 2.
    static std::shared_ptr<Image> named(const std::string& name);
    static std::shared_ptr<Image> fromData(const std::string& bytes, double scale = 1.0);
    static std::shared_ptr<Image> fromFile(const std::string& path, double scale = 1.0);
    static std::shared_ptr<Image> fromQImage(QImage image, double scale = 1.0);

    Size size() const { return { m_image.width() / m_scale, m_image.height() / m_scale }; }
    double scale() const { return m_scale; }
    const QImage& qimage() const { return m_image; }

    // The most a downloaded picture file may weigh: the decoder's own
    // allocation limit, above which it would refuse the pixels anyway.
    static size_t decoderLimitBytes();

    // PNG bytes of the pixels (empty on failure).
    std::string pngData() const;

    // Forget the pictures named() keeps (memory warnings).
    static void clearNamedCache();

    Image(QImage image, double scale);

private:
    QImage m_image;
    double m_scale { 1 };
};

} // namespace kit

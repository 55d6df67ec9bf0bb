#pragma once

#include "tools/demodata/DemoEntry.h"

#include <QImage>

#include <string>
#include <utility>
#include <vector>

namespace zorvane::demo {

// Draws every picture of the demo content and of the application.
class Artist {
public:
    static QImage comicStrip(const DemoEntry& comic);
    static QImage shortThumbnail(const DemoEntry& video);
    static QImage newsPicture(const DemoEntry& post);
    static QImage authorPicture(const std::string& name);
    // The pictures the application loads by file name ("creep.png", ...).
    static std::vector<std::pair<std::string, QImage>> applicationPictures();
    // The application's icon: drawn at `size` pixels square, and the same
    // design as an SVG document for the desktop's scalable icon.
    static QImage applicationIcon(int size);
    static std::string applicationIconSVG();
};

} // namespace zorvane::demo

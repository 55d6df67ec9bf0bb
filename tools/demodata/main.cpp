// zorvane-demodata [--out DIR] [--resources DIR] [--snapshot FILE]
// Draws the demo content and writes its documents: the data folder that the
// content server serves (--out), the application's pictures (--resources)
// and the feed snapshot shipped with the application (--snapshot).
#include "tools/demodata/Artist.h"
#include "tools/demodata/DemoContent.h"
#include "tools/demodata/FeedWriter.h"

#include <QGuiApplication>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>

namespace fs = std::filesystem;
using namespace zorvane::demo;

namespace {

bool writeText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

bool writeImage(const fs::path& path, const QImage& image)
{
    fs::create_directories(path.parent_path());
    return image.save(QString::fromStdString(path.string()), "PNG");
}

std::string lowerCase(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool writeDataFolder(const fs::path& out)
{
    bool ok = writeText(out / "mobile-xml-comics.xml", FeedWriter::write(DemoContent::comicsFeed(), DemoContent::kHost))
        && writeText(out / "mobile-xml-news.xml", FeedWriter::write(DemoContent::newsFeed(), DemoContent::kHost))
        && writeText(out / "mobile-notifications.json", DemoContent::notices());
    std::set<std::string> drawn;
    auto draw = [&](const std::vector<DemoEntry>& entries, QImage (*artist)(const DemoEntry&)) {
        for (const DemoEntry& e : entries) {
            if (e.picture.empty() || !drawn.insert(e.picture).second)
                continue;
            ok = writeImage(out / e.picture, artist(e)) && ok;
        }
    };
    std::vector<DemoEntry> comics, shorts;
    for (const DemoEntry& e : DemoContent::comicsFeed())
        (e.category == "video" ? shorts : comics).push_back(e);
    draw(comics, &Artist::comicStrip);
    draw(shorts, &Artist::shortThumbnail);
    draw(DemoContent::newsFeed(), &Artist::newsPicture);
    // Author pictures are named after the lower-case author name, blanks kept.
    for (const std::string& author : DemoContent::authors())
        ok = writeImage(out / "contact" / (lowerCase(author) + ".png"), Artist::authorPicture(author)) && ok;
    return ok;
}

int usage()
{
    std::cerr << "usage: zorvane-demodata [--out DIR] [--resources DIR] [--snapshot FILE] [--icons DIR]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    fs::path out, resources, snapshot, icons;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return usage();
        if (arg == "--out")
            out = argv[++i];
        else if (arg == "--resources")
            resources = argv[++i];
        else if (arg == "--snapshot")
            snapshot = argv[++i];
        else if (arg == "--icons")
            icons = argv[++i];
        else
            return usage();
    }
    if (out.empty() && resources.empty() && snapshot.empty() && icons.empty())
        return usage();

    // Drawing text needs a GUI application, but never a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Nothing here needs a runtime folder; Qt's note about its absence is noise in the build log.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (!message.contains(QLatin1String("XDG_RUNTIME_DIR")))
            std::cerr << (type == QtWarningMsg ? "warning: " : "") << message.toStdString() << "\n";
    });
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);

    bool ok = true;
    if (!snapshot.empty())
        ok = writeText(snapshot,
                       FeedWriter::write(DemoContent::snapshot(), DemoContent::kSnapshotHost,
                                         DemoContent::kSnapshotFeedPath))
            && ok;
    if (!resources.empty()) {
        for (const auto& [name, image] : Artist::applicationPictures())
            ok = writeImage(resources / name, image) && ok;
    }
    if (!icons.empty()) {
        // The desktop's icon theme: the usual sizes, and one that scales.
        for (int size : { 16, 22, 24, 32, 48, 64, 72, 128, 256 }) {
            const std::string folder = std::to_string(size) + "x" + std::to_string(size);
            ok = writeImage(icons / "hicolor" / folder / "apps" / "zorvane.png", Artist::applicationIcon(size)) && ok;
        }
        ok = writeText(icons / "hicolor" / "scalable" / "apps" / "zorvane.svg", Artist::applicationIconSVG()) && ok;
    }
    if (!out.empty()) {
        ok = writeDataFolder(out) && ok;
        // Written last: the build takes it as the sign that the folder is complete.
        ok = ok && writeText(out / "demodata.stamp", "complete\n");
    }
    if (!ok) {
        std::cerr << "zorvane-demodata: could not write every file\n";
        return 1;
    }
    return 0;
}

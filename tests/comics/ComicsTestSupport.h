#pragma once

#include "ShellTestSupport.h"

#include "kit/foundation/Date.h"

#include <memory>
#include <optional>
#include <string>

class MediaItem;
class ZFComicItemCell;
class ZFComicsViewController;
class ZFSectionItemCell;
namespace kit {
class CollectionView;
}

// The running application with the comics of the demo snapshot in a fresh
// store (90 comics, May to November 2026, newest month November with 12);
// the server's own comics feed is withheld so that nothing else arrives.
class ComicsTest : public ShellTest {
protected:
    static constexpr size_t kSnapshotComics = 90;

    void launchWithSnapshot();
    std::shared_ptr<ZFComicsViewController> root();
    // Makes the comics stack the content and lets the switch end.
    void showComicsStack();
    // Launched with the snapshot, the comics stack shown: its root screen.
    std::shared_ptr<ZFComicsViewController> openComics();
    // The grid laid out, its cells filled.
    std::shared_ptr<kit::CollectionView> grid(ZFComicsViewController& screen);
    // Scrolled into view first.
    std::shared_ptr<ZFComicItemCell> comicCell(ZFComicsViewController& screen, long item);
    std::shared_ptr<ZFSectionItemCell> tile(ZFComicsViewController& screen, long item);
    // Scrolled to the end of the grid, where the footer is.
    void scrollToEnd(ZFComicsViewController& screen);

    // A comic inserted in the main context and saved (no announcement).
    std::shared_ptr<MediaItem> addComic(const std::string& itemID, kit::Date created,
                                        std::optional<std::string> sectionTitle = std::nullopt);
    void save();
    // The snapshot's pictures name the usual demo port; this points them at
    // this run's server and reloads the comics.
    void pointPicturesAtServer();
    // Noon UTC of a day.
    static kit::Date day(int year, int month, int dayOfMonth);
};

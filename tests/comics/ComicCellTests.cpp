// The comic cell and the month tile: marks, dimming, tilt and picture reuse.

#include "ComicsTestSupport.h"

#include "app/comics/ZFComicItemCell.h"
#include "app/comics/ZFComicsViewController.h"
#include "app/comics/ZFSectionItemCell.h"
#include "app/model/MediaItem.h"
#include "app/screenbase/ZFInsetLabel.h"
#include "kit/foundation/Random.h"
#include "kit/graphics/Image.h"
#include "kit/store/FetchedResultsController.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/InterfaceFile.h"

#include <QImage>

#include <cmath>

namespace {

using Cells = ComicsTest;

// Reads the rotation of an affine transform as atan2(b, a); for a pure rotation by θ, a = cos θ
// and b = sin θ.
double rotationOf(const kit::View& view)
{
    const auto& t = view.transform();
    return std::atan2(t.b, t.a);
}

TEST_F(Cells, AComicCellShowsDateReadDimmingAndTheFavouriteBadge)
{
    auto screen = openComics();
    auto cell = comicCell(*screen, 0);
    ASSERT_TRUE(cell && cell->mediaItem());
    auto comic = cell->mediaItem();
    EXPECT_EQ(comic->itemID(), "zorvane-comic-2026-11-27");

    // Filled on the next turn: date text, and the date tilted by entry 10.
    ASSERT_TRUE(cell->dateLabel());
    EXPECT_EQ(cell->dateLabel()->text(), ZFComicItemCell::dateStringForMediaItem(*comic));
    EXPECT_NE(cell->dateLabel()->text().find("27"), std::string::npos);
    // The 1e-6 tolerance allows for the angle recovered by atan2 differing slightly from the float
    // stored in the table.
    EXPECT_NEAR(rotationOf(*cell->dateLabel()), ZFComicsViewController::tiltTable()[10], 1e-6);
    EXPECT_DOUBLE_EQ(cell->contentView()->alpha(), 1.0);
    ASSERT_TRUE(cell->favoriteView());
    EXPECT_TRUE(cell->favoriteView()->isHidden());

    // Read and favourite: the content dims, the badge (on the cell itself)
    // shows in the top right corner at full strength.
    comic->setReadValue(true);
    comic->setFavoriteValue(true);
    cell->setMediaItem(comic);
    EXPECT_DOUBLE_EQ(cell->contentView()->alpha(), 0.5);
    EXPECT_FALSE(cell->favoriteView()->isHidden());
    EXPECT_EQ(cell->favoriteView()->superview().get(), cell.get());
    EXPECT_DOUBLE_EQ(cell->favoriteView()->frame().maxX(), cell->bounds().width());
    EXPECT_DOUBLE_EQ(cell->favoriteView()->frame().y(), 0);
}

TEST_F(Cells, TheSameComicKeepsItsPictureAndAnotherStartsEmpty)
{
    launchWithSnapshot();
    auto screen = root();
    // The cell comes straight from its interface file instead of from a grid, so no grid reuse
    // touches it.
    auto file = kit::InterfaceFile::named("ZFComicItemCell");
    ASSERT_TRUE(file);
    auto cell = std::dynamic_pointer_cast<ZFComicItemCell>(file->instantiate());
    ASSERT_TRUE(cell && cell->enclosureView());
    EXPECT_EQ(cell->enclosureView()->contentMode(), kit::ContentMode::ScaleAspectFill);

    auto first = screen->objectAtIndex(0);
    cell->setMediaItem(first);
    // A 4×4 red marker is set as the picture, which shows whether a later setMediaItem keeps or
    // clears it.
    QImage marker(4, 4, QImage::Format_ARGB32);
    marker.fill(Qt::red);
    auto picture = kit::Image::fromQImage(marker);
    cell->enclosureView()->setImage(picture);

    first->setFavoriteValue(true);
    cell->setMediaItem(first);
    EXPECT_EQ(cell->enclosureView()->image(), picture);
    EXPECT_FALSE(cell->favoriteView()->isHidden());

    // A different comic clears the picture and hides the badge again.
    cell->setMediaItem(screen->objectAtIndex(1));
    EXPECT_FALSE(cell->enclosureView()->image());
    EXPECT_TRUE(cell->favoriteView()->isHidden());
}

TEST_F(Cells, ATileIsTiltedAndDimmedOnlyWhenItsWholeMonthIsRead)
{
    auto screen = openComics();
    // May is the oldest month, tile 5; read all of it but one comic.
    auto list = screen->fetchedResultsController();
    // Section 0 is November, shown as cells, and tile r shows section r + 1, so May's tile 5 is
    // section 6. The loop starts at 1, which leaves one May comic unread.
    const auto may = list->sections()[6].objects();
    for (size_t i = 1; i < may.size(); ++i)
        std::dynamic_pointer_cast<MediaItem>(may[i])->setReadValue(true);
    // Saves and reloads so that the tile's state is worked out again from the store.
    save();
    screen->reloadComics();
    auto mayTile = tile(*screen, 5);
    ASSERT_TRUE(mayTile);
    EXPECT_DOUBLE_EQ(mayTile->alpha(), 1.0);
    ASSERT_TRUE(mayTile->backgroundView());
    EXPECT_EQ(mayTile->backgroundView(), mayTile->backgroundImageView());
    EXPECT_NEAR(rotationOf(*mayTile->backgroundView()), ZFComicsViewController::tiltTable()[5], 1e-6);
    // The square sits 8 points inside the cell.
    EXPECT_DOUBLE_EQ(mayTile->backgroundImageView()->bounds().width(),
                     mayTile->bounds().width() - 2 * ZFSectionItemCell::kSquareInset);
    EXPECT_EQ(mayTile->backgroundImageView()->center(), mayTile->bounds().center());

    // Marking the last unread May comic read dims the whole tile to 0.5.
    std::dynamic_pointer_cast<MediaItem>(may[0])->setReadValue(true);
    save();
    screen->reloadComics();
    EXPECT_DOUBLE_EQ(tile(*screen, 5)->alpha(), 0.5);
}

TEST_F(Cells, AFirstTiltOfExactlyZeroBecomesTwoHundredthsAndTheTableIsBuiltOnce)
{
    // 50 % 100 / 2000 - 0.025 is exactly zero.
    launchWithSnapshot();
    // Each table entry is r % 100 / 2000 - 0.025: 7 gives 0.0035 - 0.025 = -0.0215, 99 gives
    // 0.0495 - 0.025 = 0.0245, and 50 gives 0, which is replaced by 0.02.
    useRandomSequence({ 50, 7, 99 });
    showComicsStack();
    grid(*root());
    const auto table = ZFComicsViewController::tiltTable();
    EXPECT_FLOAT_EQ(table[0], 0.02f);
    EXPECT_FLOAT_EQ(table[1], float(7 / 2000.0 - 0.025));
    EXPECT_FLOAT_EQ(table[2], float(99 / 2000.0 - 0.025));
    // After a reload and a new layout the table compares equal, which shows it was not rebuilt
    // from fresh random numbers.
    root()->reloadComics();
    grid(*root());
    EXPECT_EQ(ZFComicsViewController::tiltTable(), table);
}

} // namespace

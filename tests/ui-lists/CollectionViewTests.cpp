/*
 * Checks a CollectionView with a flow layout: where items land for given sizes, spacings and
 * insets, that only visible cells exist and get reused, that item and section updates keep cells
 * with their items, and that a tap selects. Grid is both data source and flow-layout delegate. It
 * gives the counts per section, dequeues cells, records which index path each cell object was last
 * filled for, and gives a 70-point footer only to section 1. The fixture registers the "Item" cell
 * and "Footer" supplementary identifiers. show() then sets item size and zero spacing, attaches
 * Grid and lays out at once.
 */
#include "kit/foundation/Error.h"
#include "kit/platform/GuiSetup.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/Window.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace kit;

namespace {

// Items are numbers in sections; the footer of section 1 is 70 points high
// through the delegate, as a grid with a figure under its tiles has it.
struct Grid : CollectionViewDataSource, CollectionViewDelegateFlowLayout {
    // Holds one count per section. Tests change it before telling the view about an update, so the
    // view's consistency checks compare against these counts.
    std::vector<long> counts;
    // Keyed by cell object, so a reused cell overwrites its old entry and the map's size counts
    // the distinct cell objects handed out.
    std::map<std::shared_ptr<CollectionViewCell>, IndexPath> filled;
    std::vector<IndexPath> selected;
    int footersAsked = 0;

    long numberOfSectionsInCollectionView(CollectionView&) override { return static_cast<long>(counts.size()); }
    long numberOfItemsInSection(CollectionView&, long s) override { return counts[static_cast<size_t>(s)]; }
    std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView& view, const IndexPath& p) override
    {
        // Dequeuing works only because the fixture registered "Item" in SetUp.
        auto cell = view.dequeueReusableCell("Item", p);
        filled[cell] = p;
        return cell;
    }
    std::shared_ptr<CollectionReusableView> viewForSupplementaryElementOfKind(CollectionView& view,
                                                                              const std::string& kind,
                                                                              const IndexPath& p) override
    {
        ++footersAsked;
        return view.dequeueReusableSupplementaryView(kind, "Footer", p);
    }
    std::optional<Size> referenceSizeForFooterInSection(CollectionView&, CollectionViewFlowLayout&, long s) override
    {
        // A zero height leaves every section except 1 without a footer.
        return Size(0, s == 1 ? 70 : 0);
    }
    void didSelectItemAtIndexPath(CollectionView&, const IndexPath& p) override { selected.push_back(p); }
};

struct GridFixture : ::testing::Test {
    void SetUp() override
    {
        platform::ensureGuiApplication();
        window = Window::make(Rect(0, 0, 320, 568));
        view = CollectionView::make(Rect(0, 0, 320, 480));
        view->registerClass<CollectionViewCell>("Item");
        view->registerSupplementaryClass<CollectionReusableView>(CollectionView::kElementKindSectionFooter, "Footer");
        window->addSubview(view);
    }
    // The default item is a third of 320, and with zero spacing exactly three items fill each
    // line.
    void show(std::vector<long> counts, Size item = Size(320.0 / 3, 320.0 / 3))
    {
        grid->counts = std::move(counts);
        view->collectionViewLayout()->setItemSize(item);
        view->collectionViewLayout()->setMinimumLineSpacing(0);
        view->collectionViewLayout()->setMinimumInteritemSpacing(0);
        // The data source and delegate are set after the layout values, so the layoutIfNeeded that
        // follows builds cells from the final sizes.
        view->setDataSource(grid);
        view->setDelegate(grid);
        view->layoutIfNeeded();
    }
    kit::testing::VirtualClockScope clock;
    std::shared_ptr<Window> window;
    std::shared_ptr<CollectionView> view;
    std::shared_ptr<Grid> grid = std::make_shared<Grid>();
};

} // namespace

TEST_F(GridFixture, FlowLayoutFillsLinesBetweenTheInsets)
{
    struct Case {
        const char* what;
        double width;
        Size item;
        double spacing;
        EdgeInsets inset;
        long count;
        std::vector<Rect> expected; // the first items
        double height;
    };
    // Case two uses a 768-wide view with 45-point side insets, leaving 678 points. Four
    // 153.6-point items take 614.4, and the 63.6 left over is spread over three gaps of 21.2,
    // giving x values of 45, 219.8, 394.6 and 569.4. Its height is 45 + 2 * 153.6 + 5 + 5 = 362.2.
    // The empty case has only its insets, 10 + 10 = 20.
    const double third = 320.0 / 3;
    const Case cases[] = {
        { "three exact thirds to a line",
          320,
          { third, third },
          0,
          {},
          4,
          { { 0, 0, third, third },
            { third, 0, third, third },
            { 2 * third, 0, third, third },
            { 0, third, third, third } },
          2 * third },
        { "a tablet line holds four fifths between 45-point insets, spread out",
          768,
          { 153.6, 153.6 },
          5,
          { 45, 45, 5, 45 },
          5,
          { { 45, 45, 153.6, 153.6 },
            { 219.8, 45, 153.6, 153.6 },
            { 394.6, 45, 153.6, 153.6 },
            { 569.4, 45, 153.6, 153.6 },
            { 45, 45 + 153.6 + 5, 153.6, 153.6 } },
          45 + 2 * 153.6 + 5 + 5 },
        { "an empty section keeps its insets", 320, { 50, 50 }, 10, { 10, 0, 10, 0 }, 0, {}, 20 },
    };
    for (const Case& c : cases) {
        // The frame width decides how many items fit on one line.
        view->setFrame(Rect(0, 0, c.width, 480));
        auto layout = view->collectionViewLayout();
        layout->setSectionInset(c.inset);
        grid->counts = { c.count };
        layout->setItemSize(c.item);
        layout->setMinimumLineSpacing(c.spacing);
        layout->setMinimumInteritemSpacing(c.spacing);
        view->setDataSource(grid);
        view->layoutIfNeeded();
        std::vector<Rect> got;
        // Only the first items are compared. A missing attributes object shrinks got, which the
        // size assertion then reports.
        for (long i = 0; i < static_cast<long>(c.expected.size()); ++i)
            if (auto a = view->layoutAttributesForItemAtIndexPath(IndexPath(0, i)))
                got.push_back(a->frame);
        ASSERT_EQ(got.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x(), c.expected[i].x(), 1e-6) << c.what << " item " << i;
            EXPECT_NEAR(got[i].y(), c.expected[i].y(), 1e-6) << c.what << " item " << i;
        }
        EXPECT_NEAR(view->contentSize().height, c.height, 1e-6) << c.what;
    }
}

TEST_F(GridFixture, OnlyVisibleItemsExistAndFootersComeFromTheDelegateSizes)
{
    // Section 0 holds ten lines of three items and section 1 one line, followed by its footer.
    show({ 30, 3 });
    // 480 points of 106.7-point rows: five lines of three.
    EXPECT_EQ(view->visibleCells().size(), 15u);
    // Item 20 sits on the seventh line, below the 480-point view, so it has no cell.
    EXPECT_EQ(view->cellForItemAtIndexPath(IndexPath(0, 20)), nullptr);
    // Section 1's footer lies at the very end of the content and starts off screen.
    EXPECT_EQ(view->supplementaryViewForElementKind(CollectionView::kElementKindSectionFooter, 1), nullptr);

    const size_t made = grid->filled.size();
    // Scrolling to the last offset brings the footer into view.
    view->setContentOffset(Point(0, view->maximumContentOffset().y));
    view->layoutIfNeeded();
    auto footer = view->supplementaryViewForElementKind(CollectionView::kElementKindSectionFooter, 1);
    ASSERT_NE(footer, nullptr);
    EXPECT_DOUBLE_EQ(footer->frame().height(), 70);
    EXPECT_DOUBLE_EQ(footer->frame().maxY(), view->contentSize().height);
    // Scrolling reused cells instead of making new ones for every item.
    EXPECT_LE(grid->filled.size(), made + 3);
    // Each visible cell must have been filled last for the item it now shows. A reused cell that
    // still carried old content would fail here.
    for (const auto& p : view->indexPathsForVisibleItems())
        EXPECT_EQ(grid->filled[view->cellForItemAtIndexPath(p)], p);
}

TEST_F(GridFixture, ItemAndSectionChangesKeepCellsWithTheirItemsAndAreChecked)
{
    show({ 4, 2 });
    auto second = view->cellForItemAtIndexPath(IndexPath(0, 1));
    grid->counts = { 5, 2 };
    // Inserting at 0 shifts item 1 to index 2, and the same cell object is expected to move with
    // it.
    view->insertItemsAtIndexPaths({ IndexPath(0, 0) });
    EXPECT_EQ(view->cellForItemAtIndexPath(IndexPath(0, 2)), second);
    EXPECT_EQ(view->numberOfItemsInSection(0), 5);

    bool done = false;
    grid->counts = { 2 };
    // The counts go from {5, 2} to {2}: section 0 is removed and old section 1, with 2 items,
    // becomes section 0. The counts change at once, while the completion waits for the animation.
    view->performBatchUpdates([&] { view->deleteSections({ 0 }); }, [&](bool finished) { done = finished; });
    EXPECT_EQ(view->numberOfSections(), 1);
    EXPECT_EQ(view->numberOfItemsInSection(0), 2);
    clock.advance(CollectionView::kItemAnimationSeconds + 0.05);
    EXPECT_TRUE(done);
    EXPECT_EQ(view->visibleCells().size(), 2u);

    // The data source grew by two but only one insertion is reported.
    grid->counts = { 4 };
    // Two items plus one reported insertion gives 3, but the data source says 4, so the view
    // throws.
    EXPECT_THROW(view->insertItemsAtIndexPaths({ IndexPath(0, 2) }), NamedException);
}

TEST_F(GridFixture, ReloadingOneItemAsksForItsCellAgainAndTappingSelects)
{
    show({ 6 });
    const auto before = grid->filled.size();
    // The map grows by one, which means reloading item 4 got a cell object not seen before.
    view->reloadItemsAtIndexPaths({ IndexPath(0, 4) });
    EXPECT_EQ(grid->filled.size(), before + 1);
    ASSERT_NE(view->cellForItemAtIndexPath(IndexPath(0, 4)), nullptr);

    window->mousePressed(Point(170, 120));
    window->mouseReleased(Point(170, 120));
    EXPECT_EQ(grid->selected, (std::vector<IndexPath> { IndexPath(0, 4) }));
    EXPECT_TRUE(view->cellForItemAtIndexPath(IndexPath(0, 4))->isSelected());
}

TEST_F(GridFixture, ACellsBackgroundFollowsItsSizeAndKeepsItsRotation)
{
    auto cell = CollectionViewCell::make(Rect(0, 0, 100, 100));
    auto square = View::make(Rect(0, 0, 100, 100));
    cell->setBackgroundView(square);
    EXPECT_EQ(cell->subviews().front(), square); // behind the content view

    // Bounds and center are checked rather than frame, because a rotated view's frame is not its
    // own size.
    square->setTransform(AffineTransform::makeRotation(0.02));
    // Growing the cell to 120 should stretch the background to 120 square, centred at 60,60, and
    // keep its rotation.
    cell->setFrame(Rect(0, 0, 120, 120));
    cell->layoutIfNeeded();
    EXPECT_EQ(square->bounds().size, Size(120, 120));
    EXPECT_EQ(square->center(), Point(60, 60));
    EXPECT_EQ(square->transform(), AffineTransform::makeRotation(0.02));
}

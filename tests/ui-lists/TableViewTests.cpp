/*
 * Checks TableView against a model of strings: only visible rows get cells and scrolled-out cells
 * are reused; row and section updates keep or fade cells and are checked against the data source.
 * It also covers tap selection, highlight colours, estimated and automatic heights, floating plain
 * headers, registered dequeue and a reload requested during layout. Model serves as both data
 * source and delegate. It dequeues or creates cells while counting new ones, titles headers, and
 * records selections and height requests. Its optional estimate and height let tests switch
 * between default, fixed, estimated and automatic heights. The fixture makes a 320 by 440 table in
 * a window; show() attaches the model and lays out.
 */
#include "kit/foundation/Error.h"
#include "kit/platform/GuiSetup.h"
#include "kit/ui/TableView.h"
#include "kit/ui/Window.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kit;

namespace {

// Rows are strings in sections; each cell shows its row's text.
struct Model : TableViewDataSource, TableViewDelegate {
    // Holds the text of each row, by section then row. Tests edit it before reporting updates, so
    // the table's checks see the new counts.
    std::vector<std::vector<std::string>> sections;
    // Counts only cells created because no reusable one was free, which makes it a measure of
    // reuse.
    int cellsMade = 0;
    std::vector<IndexPath> selected;
    std::vector<IndexPath> heightQuestions;
    // Left empty, these optionals make the table use its default heights.
    std::optional<double> estimate;
    std::optional<double> height;

    long numberOfSectionsInTableView(TableView&) override { return static_cast<long>(sections.size()); }
    long numberOfRowsInSection(TableView&, long s) override
    {
        return static_cast<long>(sections[static_cast<size_t>(s)].size());
    }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, const IndexPath& p) override
    {
        auto cell = table.dequeueReusableCell("Cell");
        // This dequeue has no index path and returns null when nothing is free, so the model
        // creates the cell itself.
        if (!cell) {
            ++cellsMade;
            cell = TableViewCell::make(TableViewCellStyle::Default, "Cell");
        }
        cell->textLabel()->setText(sections[static_cast<size_t>(p.section())][static_cast<size_t>(p.row())]);
        return cell;
    }
    std::optional<std::string> titleForHeaderInSection(TableView&, long s) override
    {
        return "Section " + std::to_string(s);
    }
    std::optional<double> heightForRowAtIndexPath(TableView&, const IndexPath& p) override
    {
        // Records every row asked about, so a test can tell which rows were measured.
        heightQuestions.push_back(p);
        return height;
    }
    std::optional<double> estimatedHeightForRowAtIndexPath(TableView&, const IndexPath&) override { return estimate; }
    void didSelectRowAtIndexPath(TableView&, const IndexPath& p) override { selected.push_back(p); }
};

// Makes the texts "row 0" to "row n-1". The checks rebuild "row " plus the number to confirm that
// a cell shows its own row.
std::vector<std::string> rows(int n, const std::string& prefix = "row ")
{
    std::vector<std::string> r;
    for (int i = 0; i < n; ++i)
        r.push_back(prefix + std::to_string(i));
    return r;
}

std::string textOf(const std::shared_ptr<TableViewCell>& cell)
{
    return cell ? cell->textLabel()->text() : "<none>";
}

struct TableFixture : ::testing::Test {
    void SetUp() override
    {
        platform::ensureGuiApplication();
        window = Window::make(Rect(0, 0, 320, 568));
        table = TableView::make(Rect(0, 0, 320, 440));
        window->addSubview(table);
    }
    void show(std::vector<std::vector<std::string>> sections)
    {
        model->sections = std::move(sections);
        table->setDataSource(model);
        table->setDelegate(model);
        table->layoutIfNeeded();
    }
    void tap(const Point& p)
    {
        window->mousePressed(p);
        // A press and a release at the same point with no move in between is a tap.
        window->mouseReleased(p);
    }
    kit::testing::VirtualClockScope clock;
    std::shared_ptr<Window> window;
    std::shared_ptr<TableView> table;
    std::shared_ptr<Model> model = std::make_shared<Model>();
};

} // namespace

TEST_F(TableFixture, OnlyVisibleRowsHaveCellsAndScrolledOutCellsAreReused)
{
    // With no header, rows start at y 0, so 440 / 44 = 10 rows fill the view exactly.
    table->setSectionHeaderHeight(0);
    show({ rows(100) });
    // 440 points of 44-point rows.
    EXPECT_EQ(table->visibleCells().size(), 10u);
    EXPECT_EQ(model->cellsMade, 10);
    EXPECT_EQ(textOf(table->cellForRowAtIndexPath(IndexPath(0, 9))), "row 9");
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath(0, 10)), nullptr);
    EXPECT_DOUBLE_EQ(table->contentSize().height, 100 * 44);

    // Scrolling in 100-point steps up to 3000, with a layout at each step, makes cells leave and
    // enter repeatedly.
    for (double y = 0; y <= 3000; y += 100) {
        table->setContentOffset(Point(0, y));
        table->layoutIfNeeded();
    }
    // An offset that is not a multiple of 44 shows 11 partial rows, so only a few cells beyond the
    // first ten may ever be created.
    EXPECT_LE(model->cellsMade, 13);
    EXPECT_LE(table->visibleCells().size(), 12u);
    for (const auto& p : table->indexPathsForVisibleRows())
        EXPECT_EQ(textOf(table->cellForRowAtIndexPath(p)), "row " + std::to_string(p.row()));
}

TEST_F(TableFixture, InsertAndDeleteMoveTheCellsOfRowsThatStayAndFadeOutDeletedOnes)
{
    show({ rows(5) });
    auto row1 = table->cellForRowAtIndexPath(IndexPath(0, 1));
    auto row2 = table->cellForRowAtIndexPath(IndexPath(0, 2));
    table->selectRowAtIndexPath(IndexPath(0, 3), false, TableViewScrollPosition::None);

    // The model changes first, and both changes are then reported inside one begin/end pair.
    model->sections[0].erase(model->sections[0].begin() + 1);
    model->sections[0].insert(model->sections[0].begin(), "new");
    table->beginUpdates();
    table->deleteRowsAtIndexPaths({ IndexPath(0, 1) }, TableViewRowAnimation::Fade);
    table->insertRowsAtIndexPaths({ IndexPath(0, 0) }, TableViewRowAnimation::Fade);
    table->endUpdates();

    EXPECT_EQ(textOf(table->cellForRowAtIndexPath(IndexPath(0, 0))), "new");
    // Row 2 lost one row above it and gained one, so it stays at 2 with the same cell.
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath(0, 2)), row2); // same object, same place
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath(0, 3));   // row 3 stayed at 3
    // The cell of deleted row 1 stays in the table while it fades out.
    EXPECT_EQ(row1->superview(), table);                            // still fading out
    clock.advance(TableView::kRowAnimationSeconds + 0.05);
    EXPECT_EQ(row1->superview(), nullptr);
    EXPECT_EQ(table->visibleCells().size(), 5u);
    // The faded cell is free again.
    EXPECT_EQ(table->dequeueReusableCell("Cell"), row1);
}

TEST_F(TableFixture, UpdatesThatDisagreeWithTheDataSourceRaise)
{
    show({ rows(3), rows(2) });
    // Section 0 now has 4 rows while a deletion is reported, which predicts 2, so the table
    // throws.
    model->sections[0].push_back("extra");
    try {
        table->deleteRowsAtIndexPaths({ IndexPath(0, 0) }, TableViewRowAnimation::None);
        FAIL() << "no exception";
    } catch (const NamedException& e) {
        EXPECT_EQ(e.name(), "InternalInconsistencyException");
    }
    // A whole section going away is fine when the data source agrees.
    model->sections = { rows(2) };
    // Old sections {3, 2} lose section 0, so old section 1 with 2 rows becomes section 0, matching
    // the model.
    table->deleteSections({ 0 }, TableViewRowAnimation::Fade);
    EXPECT_EQ(table->numberOfSections(), 1);
    EXPECT_EQ(table->numberOfRowsInSection(0), 2);
}

TEST_F(TableFixture, TappingARowSelectsItAndTellsTheDelegate)
{
    table->setSectionHeaderHeight(0);
    show({ rows(5) });
    // With no header, y 98 falls in row 2, which spans 88 to 132.
    tap(Point(100, 44 * 2 + 10));
    ASSERT_EQ(model->selected, (std::vector<IndexPath> { IndexPath(0, 2) }));
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath(0, 2));
    EXPECT_TRUE(table->cellForRowAtIndexPath(IndexPath(0, 2))->isSelected());

    table->deselectRowAtIndexPath(IndexPath(0, 2), true);
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
    EXPECT_FALSE(table->cellForRowAtIndexPath(IndexPath(0, 2))->isSelected());

    // A drag is no tap.
    window->mousePressed(Point(100, 300));
    // A 100-point move turns the press into a drag, so its release selects nothing.
    window->mouseMoved(Point(100, 200));
    window->mouseReleased(Point(100, 200));
    EXPECT_EQ(model->selected.size(), 1u);

    // A table that does not scroll still takes taps.
    table->setScrollEnabled(false);
    // With scrolling off, y 10 still hits row 0.
    tap(Point(100, 10));
    EXPECT_EQ(model->selected.back(), IndexPath(0, 0));
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath(0, 0));
}

TEST_F(TableFixture, HighlightClearsBackgroundsAndRestoresThemExceptWhereALabelKeepsItsOwn)
{
    // A label that keeps a colour once given one, as the screens' labels do.
    struct KeepingLabel : Label {
        static std::shared_ptr<KeepingLabel> make() { return create<KeepingLabel>(); }
        // The cell's highlight changes go through this call. Once kept is set, later calls are
        // ignored and the white given earlier stays.
        void setBackgroundColor(std::optional<Color> c) override
        {
            if (!kept)
                Label::setBackgroundColor(c);
        }
        bool kept = false;
    };
    auto cell = TableViewCell::make(TableViewCellStyle::Default, "C");
    auto plain = Label::make(Rect(0, 0, 50, 20));
    plain->setBackgroundColor(Color::white());
    auto keeping = KeepingLabel::make();
    keeping->setBackgroundColor(Color::white());
    keeping->kept = true;
    cell->contentView()->addSubview(plain);
    cell->addSubview(keeping);

    // Highlighting sets the plain label to the clear colour and adds the selected background to
    // the cell. Unhighlighting restores white and removes that background.
    cell->setHighlighted(true);
    EXPECT_EQ(plain->backgroundColor(), Color::clear());
    EXPECT_EQ(keeping->backgroundColor(), Color::white());
    EXPECT_EQ(cell->selectedBackgroundView()->superview(), cell);
    cell->setHighlighted(false);
    EXPECT_EQ(plain->backgroundColor(), Color::white());
    EXPECT_EQ(cell->selectedBackgroundView()->superview(), nullptr);

    // With no selection style nothing changes.
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    // With selection style None, selecting leaves the labels' colours alone.
    cell->setSelected(true);
    EXPECT_EQ(plain->backgroundColor(), Color::white());
}

TEST_F(TableFixture, EstimatedRowsAreMeasuredOnlyWhenTheyComeIntoView)
{
    // Every row is estimated at 150 but really measures 100.
    model->estimate = 150;
    model->height = 100;
    table->setSectionHeaderHeight(0);
    show({ rows(50) });
    // Shown rows take their real height; only they were asked.
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath(IndexPath(0, 1)).y(), 100);
    // At 100 points a row, 440 points show five rows; the bound leaves room for one more request.
    EXPECT_LE(model->heightQuestions.size(), 6u);
    // Row 10 is out of view and keeps its 150-point estimate.
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath(IndexPath(0, 10)).height(), 150);

    // Automatic: the cell's own measure.
    model->height = TableView::kAutomaticDimension;
    // Reloading makes the rows be asked again, now with the automatic value.
    table->reloadData();
    table->layoutIfNeeded();
    auto cell = table->cellForRowAtIndexPath(IndexPath(0, 0));
    ASSERT_NE(cell, nullptr);
    // The expected height is the label's fitted height at width 290 plus 22.
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath(IndexPath(0, 0)).height(),
                     cell->textLabel()->sizeThatFits(Size(290, 0)).height + 22);
}

TEST_F(TableFixture, PlainHeadersStayAtTheTopWhileTheirSectionScrollsUnderThem)
{
    show({ rows(20), rows(20) });
    // This is where the second header sits in the content before any scrolling.
    const double second = table->rectForHeaderInSection(1).y();
    table->setContentOffset(Point(0, 300));
    table->layoutIfNeeded();
    ASSERT_NE(table->headerViewForSection(0), nullptr);
    // The floating header is pinned to the offset, not to its section's start.
    EXPECT_DOUBLE_EQ(table->headerViewForSection(0)->frame().y(), 300);
    // The next header pushes it away.
    table->setContentOffset(Point(0, second - 10));
    table->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(table->headerViewForSection(0)->frame().y(), second - 22);
    EXPECT_DOUBLE_EQ(table->headerViewForSection(1)->frame().y(), second);
}

TEST_F(TableFixture, DequeueForARowNeedsARegisteredIdentifier)
{
    show({ rows(2) });
    // Given an index path, dequeue throws for an unregistered identifier instead of returning
    // null.
    EXPECT_THROW(table->dequeueReusableCell("Unknown", IndexPath(0, 0)), NamedException);
    table->registerClass<TableViewCell>("Known");
    auto cell = table->dequeueReusableCell("Known", IndexPath(0, 1));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->reuseIdentifier(), "Known");
    // The created cell takes the table's 320-point width.
    EXPECT_DOUBLE_EQ(cell->bounds().width(), 320);
}

TEST_F(TableFixture, AReloadAskedForWhileRowsAreLaidOutWaitsForTheEndOfThatPass)
{
    // A row that reloads its table when shown, as a row does when its
    // picture arrives.
    struct Reloading : Model {
        int reloads = 0;
        void willDisplayCell(TableView& table, const std::shared_ptr<TableViewCell>&, const IndexPath&) override
        {
            // The counter makes only the first display reload, so later displays go on normally.
            if (reloads++ == 0)
                table.reloadData();
        }
    };
    auto reloading = std::make_shared<Reloading>();
    reloading->sections = { rows(30) };
    table->setDataSource(reloading);
    table->setDelegate(reloading);
    // The first pass asks for a reload partway through and the second pass must finish it. The
    // check then expects ten visible cells, each showing its own row's text.
    table->layoutIfNeeded();
    table->layoutIfNeeded();
    EXPECT_EQ(table->visibleCells().size(), 10u);
    for (const auto& p : table->indexPathsForVisibleRows())
        EXPECT_EQ(textOf(table->cellForRowAtIndexPath(p)), "row " + std::to_string(p.row()));
}

// A small screen rendered offscreen: a navigation stack whose screen holds a
// table with section headers, tilted labels and a switch. The picture is
// kept under <build>/artifacts for a person to look at; the assertions
// check what only the pixels can tell.

#include "ControllerTestSupport.h"

#include "kit/platform/OffscreenPresenter.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/NavigationItem.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Switch.h"
#include "kit/ui/TableView.h"

#include <QImage>

#include <cmath>

namespace kit::testing {
namespace {

// Colours the pixel checks look for within a tolerance; kTilt is a rotation in radians, as the
// tan() below takes it.
constexpr Color kBarColor = Color::rgb255(250, 232, 200);
constexpr Color kTagColor = Color::rgb255(255, 214, 0);
constexpr double kTilt = 0.1;

// Serves as its own table data source and delegate: two sections of 2 and 3 rows. It keeps
// pointers to the switch and one tilted label so the test can find them in the picture.
class MonthsScreen : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    std::shared_ptr<TableView> table;
    std::shared_ptr<Label> tilted;
    std::shared_ptr<Switch> toggle;

    long numberOfSectionsInTableView(TableView&) override { return 2; }
    long numberOfRowsInSection(TableView&, long section) override { return section == 0 ? 2 : 3; }
    std::optional<std::string> titleForHeaderInSection(TableView&, long section) override
    {
        return section == 0 ? "March 2015" : "February 2015";
    }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tableView, const IndexPath& path) override
    {
        // Cells are reused, so labels and accessory left from a previous use are removed first.
        // The subview list is copied because removal changes it.
        auto cell = tableView.dequeueReusableCell("Row", path);
        for (const auto& v : std::vector(cell->contentView()->subviews()))
            v->removeFromSuperview();
        cell->setAccessoryView(nullptr);
        // Row 0.0 gets a switch that is on. Every other row gets a label filled with the tag
        // colour and turned by kTilt.
        if (path.section() == 0 && path.row() == 0) {
            cell->textLabel()->setText("Seizure Mode");
            toggle = Switch::make();
            toggle->setOn(true);
            cell->setAccessoryView(toggle);
            return cell;
        }
        auto label = Label::make({ 20, 10, 200, 30 });
        label->setText("Comic " + std::to_string(path.section()) + "." + std::to_string(path.row()));
        label->setFont(Font::named("CreativeBlock BB", 18));
        label->setTextAlignment(TextAlignment::Center);
        label->setBackgroundColor(kTagColor);
        // Odd rows turn by -kTilt and even rows by +kTilt, so row 1 turns by -0.1 and rows 0 and 2
        // by +0.1.
        label->setTransform(AffineTransform::makeRotation(path.row() % 2 ? -kTilt : kTilt));
        cell->contentView()->addSubview(label);
        // Section 0 reaches this line only with row 1, so tilted ends as the label of row 0.1,
        // turned by -kTilt.
        if (path.section() == 0)
            tilted = label;
        return cell;
    }

protected:
    void viewDidLoad() override
    {
        // The table fills the view and follows its size. Self is taken as a shared pointer so the
        // table holds the screen in both roles.
        table = TableView::make(view()->bounds());
        table->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
        table->setRowHeight(50);
        table->registerClass<TableViewCell>("Row");
        auto self = std::dynamic_pointer_cast<MonthsScreen>(ViewController::self());
        table->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));
        table->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
        view()->addSubview(table);
    }
};

// Window points to image pixels.
QColor pixel(const QImage& image, double x, double y)
{
    // Points are scaled and floored: at scale 2, point (2.3, 1.0) reads pixel (4, 2).
    const double s = Screen::main().scale();
    return image.pixelColor(int(std::floor(x * s)), int(std::floor(y * s)));
}

bool near(const QColor& c, const Color& want, int tolerance = 12)
{
    // Each of red, green and blue must be within the tolerance; alpha is not compared.
    const QColor w = want.toQColor();
    return std::abs(c.red() - w.red()) <= tolerance && std::abs(c.green() - w.green()) <= tolerance
        && std::abs(c.blue() - w.blue()) <= tolerance;
}

bool dark(const QColor& c)
{
    // Dark means the three channels sum below 3 x 128 = 384, on average under half brightness.
    return c.red() + c.green() + c.blue() < 3 * 128;
}

// Whether some pixel of the window rectangle satisfies `test`.
template<typename Test>
bool anyPixel(const QImage& image, const Rect& r, Test test)
{
    // Steps half a point, so at scale 2 every device pixel is visited once. It stops at the first
    // match.
    for (double y = r.minY(); y < r.maxY(); y += 0.5)
        for (double x = r.minX(); x < r.maxX(); x += 0.5)
            if (test(pixel(image, x, y)))
                return true;
    return false;
}

// The first row, from `top` down, where column x turns to `colour`.
std::optional<double> firstRowOf(const QImage& image, double x, double top, double bottom, const Color& colour)
{
    // Returns y in window points at half-point steps, or nullopt if the colour never appears
    // between top and bottom.
    for (double y = top; y < bottom; y += 0.5)
        if (near(pixel(image, x, y), colour))
            return y;
    return std::nullopt;
}

Rect inWindow(const View& view)
{
    return view.convertRectTo(view.bounds(), nullptr);
}

using ScreenshotTest = ScreenTest;

TEST_F(ScreenshotTest, ANavigationStackWithATableRendersAsLaidOut)
{
    auto screen = ViewController::make<MonthsScreen>();
    screen->setTitle("Comics");
    auto stack = NavigationController::withRoot(screen);
    auto bar = stack->navigationBar();
    bar->setBarTintColor(kBarColor);
    TextAttributes title;
    title.font = Font::named("CreativeBlock BB", 20);
    title.foregroundColor = Color::black();
    bar->setTitleTextAttributes(title);
    m_window->setRootViewController(stack);

    // The window is rendered offscreen. The PNG is saved for a person to look at and only its
    // success is checked; the pixel checks use the in-memory image.
    platform::OffscreenPresenter presenter(m_window);
    const QImage image = presenter.frame();
    ASSERT_FALSE(image.isNull());
    const std::string path = std::string(ZORVANE_ARTIFACTS_DIR) + "/controllers-navigation-table.png";
    EXPECT_TRUE(presenter.savePNG(path)) << path;

    // The bar: its colour reaches under the status bar, the title is inked.
    EXPECT_TRUE(near(pixel(image, 2, 2), kBarColor));
    // 3 points above the bar's bottom is still bar colour. Together with (2,2) this shows the
    // colour fills the whole bar, status-bar strip included.
    EXPECT_TRUE(near(pixel(image, 2, bar->frame().maxY() - 3), kBarColor));
    auto titleView = bar->titleViewShown();
    ASSERT_TRUE(titleView);
    EXPECT_TRUE(anyPixel(image, inWindow(*titleView), dark)) << "title drawn";

    // The table starts below the bar; its headers carry their titles.
    ASSERT_TRUE(screen->table);
    // The second header's rectangle is converted out of table coordinates so it can be compared
    // with the bar's frame and searched in the image.
    const Rect header = screen->table->convertRectTo(screen->table->rectForHeaderInSection(1), nullptr);
    EXPECT_GE(header.y(), bar->frame().maxY());
    EXPECT_TRUE(anyPixel(image, header, dark)) << "second header's title drawn";

    // The switch shows on.
    ASSERT_TRUE(screen->toggle);
    // The switch counts as drawn on if any pixel inside it is near its on tint.
    EXPECT_TRUE(anyPixel(image, inWindow(*screen->toggle),
                         [&](const QColor& c) { return near(c, screen->toggle->onTintColor()); }));

    // A tilted label: its top edge climbs or falls across its width.
    ASSERT_TRUE(screen->tilted);
    // The label's frame is taken in its superview and converted like the other rectangles, giving
    // the box whose columns are searched.
    const Rect box = screen->tilted->superview()->convertRectTo(screen->tilted->frame(), nullptr);
    const double inset = 30;
    // Columns 30 points in from each side keep clear of the corners and cross the label's top
    // edge. The first tag-coloured row in each is that edge.
    auto left = firstRowOf(image, box.minX() + inset, box.minY(), box.maxY(), kTagColor);
    auto right = firstRowOf(image, box.maxX() - inset, box.minY(), box.maxY(), kTagColor);
    ASSERT_TRUE(left && right);
    // Across columns box.width - 60 apart the edge moves by tan(kTilt) per point. For a box 220
    // wide that is tan(0.1) x 160, about 16 points.
    const double expected = std::tan(kTilt) * (box.width() - 2 * inset);
    EXPECT_NEAR(*left - *right, expected, 3) << "the label is drawn turned about its centre";
}

} // namespace
} // namespace kit::testing

namespace kit::testing {
namespace {

TEST_F(ScreenshotTest, APushedScreenShowsItsBackButtonAndBarItems)
{
    auto root = ViewController::make<ViewController>();
    root->setTitle("Comics");
    auto stack = NavigationController::withRoot(root);
    m_window->setRootViewController(stack);
    auto page = ViewController::make<ViewController>();
    page->setTitle("March 2015");
    auto done = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Done);
    page->navigationItem()->setRightBarButtonItem(done);
    stack->pushViewController(page, true);
    // The push is animated, so the clock moves a full transition before rendering to show the
    // finished state.
    m_clock.advance(NavigationController::kTransitionDuration);

    platform::OffscreenPresenter presenter(m_window);
    const QImage image = presenter.frame();
    EXPECT_TRUE(presenter.savePNG(std::string(ZORVANE_ARTIFACTS_DIR) + "/controllers-pushed-screen.png"));

    auto bar = stack->navigationBar();
    const Color tint = bar->tintColor();
    // A wider tolerance of 40, against the default 12, admits the blended edge pixels of tinted
    // text.
    auto tinted = [&](const QColor& c) { return near(c, tint, 40); };
    ASSERT_TRUE(bar->backButtonView());
    const Rect back = inWindow(*bar->backButtonView());
    // Back button at the left (x under 20), Done in the right half, and the title starting no
    // earlier than the back button's right edge.
    EXPECT_LT(back.x(), 20);
    EXPECT_TRUE(anyPixel(image, back, tinted)) << "chevron and previous title in the tint";
    const Rect doneRect = inWindow(*bar->viewForItem(*done));
    EXPECT_GT(doneRect.x(), bar->bounds().width() / 2);
    EXPECT_TRUE(anyPixel(image, doneRect, tinted)) << "Done drawn";
    EXPECT_TRUE(anyPixel(image, inWindow(*bar->titleViewShown()), dark)) << "title drawn";
    EXPECT_LE(back.maxX(), inWindow(*bar->titleViewShown()).x()) << "title clear of the back button";
}

} // namespace
} // namespace kit::testing

// Interface files: view trees built from resources, outlets handed to their
// owner or root, and loud failures for files that do not fit the code.

#include "ControllerTestSupport.h"

#include "kit/foundation/Bundle.h"
#include "kit/foundation/Error.h"
#include "kit/ui/CollectionViewCell.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/InterfaceFile.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"

namespace kit::testing {
namespace {

// Owner of the OwnerScreen file. It registers its outlets by name in the constructor so the file
// can fill them. It also acts as the table's data source and delegate, with no rows.
class OwnerScreen : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    // The weak outlets stay alive only while the view tree holds their views. The table outlet
    // holds its view itself.
    std::weak_ptr<Label> titleLabel;
    std::weak_ptr<ImageView> picture;
    std::shared_ptr<TableView> tableView;

    long numberOfRowsInSection(TableView&, long) override { return 0; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath&) override { return nullptr; }

protected:
    // Loads "OwnerScreen" by default. Tests pass another name to check a missing file, or to act
    // as owner of a file built from text.
    explicit OwnerScreen(std::string nib = "OwnerScreen") : ViewController(std::move(nib))
    {
        registerOutlet("titleLabel", titleLabel);
        registerOutlet("picture", picture);
        registerOutlet("tableView", tableView);
    }
};

// No file name and no outlets, so the controller looks for a file named after its class.
class ClassNamedScreen : public ViewController { };

// A Label subclass with nothing added. It is registered under its own name so files can ask for
// it.
class InsetLabel : public Label {
public:
    static std::shared_ptr<InsetLabel> make(const Rect& frame)
    {
        auto label = create<InsetLabel>();
        label->initFrame(frame);
        return label;
    }
};

// A cell file's outlets go to the cell itself; awakeFromNib sees them set.
class TileCell : public CollectionViewCell {
public:
    static std::shared_ptr<TileCell> make(const Rect& frame)
    {
        auto cell = create<TileCell>();
        cell->initCell(frame);
        return cell;
    }
    std::weak_ptr<ImageView> square;
    std::weak_ptr<InsetLabel> titleLabel;
    bool outletsSetWhenAwoken { false };

    void awakeFromNib() override
    {
        CollectionViewCell::awakeFromNib();
        // True only if both outlets were filled before awakeFromNib ran.
        outletsSetWhenAwoken = !square.expired() && !titleLabel.expired();
    }

protected:
    TileCell()
    {
        registerOutlet("square", square);
        registerOutlet("titleLabel", titleLabel);
    }
};

class InterfaceFileTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        // Points the main bundle at the test data folder, which is where InterfaceFile::named
        // looks.
        Bundle::setMainForTesting(ZORVANE_TEST_DATA_DIR);
        // Dropping cached files makes each test load them fresh.
        InterfaceFile::clearCache();
        // Registrations persist across tests, so the two classes are registered only by the first
        // test that gets here.
        if (!InterfaceFile::isClassRegistered("TileCell")) {
            // The second argument names the base class whose keys the file may use for this class.
            InterfaceFile::registerClass<InsetLabel>("InsetLabel", "Label");
            InterfaceFile::registerClass<TileCell>("TileCell", "CollectionViewCell");
        }
    }
};

TEST_F(InterfaceFileTest, AControllersFileBuildsItsViewAndConnectsItsOutlets)
{
    // The first call to view() loads the file. The checks below read the values that file sets.
    auto screen = ViewController::make<OwnerScreen>();
    auto root = screen->view();
    EXPECT_EQ(root->frame(), Rect(0, 0, 320, 480));
    EXPECT_EQ(root->backgroundColor(), Color::white());
    EXPECT_EQ(root->autoresizingMask(), Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);

    auto label = screen->titleLabel.lock();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->superview(), root);
    EXPECT_EQ(label->text(), "Hello");
    EXPECT_EQ(label->font(), Font::boldSystemFont(18));
    EXPECT_EQ(label->textColor(), Color::rgb255(230, 138, 27));
    EXPECT_EQ(label->textAlignment(), TextAlignment::Center);
    EXPECT_EQ(label->numberOfLines(), 2);
    EXPECT_EQ(label->tag(), 7);

    auto picture = screen->picture.lock();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->contentMode(), ContentMode::ScaleAspectFill);
    EXPECT_TRUE(picture->clipsToBounds());
    EXPECT_EQ(picture->borderWidth(), 2);
    EXPECT_EQ(picture->borderColor(), Color(0.33, 0.33, 0.33));

    ASSERT_TRUE(screen->tableView);
    EXPECT_EQ(screen->tableView->rowHeight(), 60);
    EXPECT_EQ(screen->tableView->separatorStyle(), TableViewSeparatorStyle::None);
    // The pointers are compared through each interface. The controller is both data source and
    // delegate through multiple inheritance, so each base has its own address.
    EXPECT_EQ(screen->tableView->dataSource().lock().get(), static_cast<TableViewDataSource*>(screen.get()));
    EXPECT_EQ(screen->tableView->delegate().lock().get(), static_cast<TableViewDelegate*>(screen.get()));
    // The root view points back to the controller that loaded it.
    EXPECT_EQ(root->viewController(), screen);
}

TEST_F(InterfaceFileTest, WithoutANameAControllerLooksForItsClassName)
{
    auto named = ViewController::make<ClassNamedScreen>();
    EXPECT_EQ(named->className(), "ClassNamedScreen");
    // The black background comes from the file named ClassNamedScreen.
    EXPECT_EQ(named->view()->backgroundColor(), Color::black());

    // No file has this class's name, so the controller quietly gets an empty view. A name given
    // explicitly that is missing throws instead.
    auto plain = ViewController::make<ViewController>();
    EXPECT_EQ(plain->view()->subviews().size(), 0u) << "no file: a plain view";
}

TEST_F(InterfaceFileTest, AGivenNameThatDoesNotExistIsAnError)
{
    auto screen = ViewController::make<OwnerScreen>("NoSuchScreen");
    // The missing file is only noticed on the first view() access, not in make.
    EXPECT_THROW(screen->view(), NamedException);
}

TEST_F(InterfaceFileTest, CellFilesGiveEveryCellItsOwnTree)
{
    auto file = InterfaceFile::named("TileCell");
    ASSERT_TRUE(file);
    // Each instantiate with no owner builds a new TileCell root, and the file's outlets go to that
    // cell.
    auto first = std::dynamic_pointer_cast<TileCell>(file->instantiate());
    auto second = std::dynamic_pointer_cast<TileCell>(file->instantiate());
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->outletsSetWhenAwoken);

    auto title = first->titleLabel.lock();
    ASSERT_TRUE(title);
    EXPECT_EQ(title->superview(), first->contentView()) << "a cell's subviews live in its content view";
    EXPECT_EQ(title->text(), "March");
    // numberOfLines is accepted because InsetLabel was registered with Label as its base.
    EXPECT_EQ(title->numberOfLines(), 3) << "a registered class takes its base's keys";
    // The same image view is both the square outlet and the cell's background view.
    EXPECT_EQ(first->backgroundView(), first->square.lock());

    // Changing one cell's label leaves the other cell's label alone, so the two trees share no
    // views.
    title->setText("April");
    EXPECT_EQ(second->titleLabel.lock()->text(), "March");
    EXPECT_NE(second->square.lock(), first->square.lock());
}

// A malformed root fragment, plus text that the error reason must contain.
struct BrokenCase {
    const char* name;
    const char* root;
    const char* mentions;
};
void PrintTo(const BrokenCase& c, std::ostream* os)
{
    *os << c.name;
}

class BrokenFiles : public InterfaceFileTest, public ::testing::WithParamInterface<BrokenCase> { };

TEST_P(BrokenFiles, FailWithTheFileAndThePlace)
{
    // UnknownClass, for example, gives {"format": 1, "root": { "class": "Gizmo" }}, with the
    // closing brace appended here.
    const std::string text = std::string(R"({ "format": 1, "root": )") + GetParam().root + "}";
    // The owner only provides registered outlets for outlet errors to name. "Unused" is never
    // loaded, because view() is never called.
    auto owner = ViewController::make<OwnerScreen>("Unused");
    try {
        // Both parsing and instantiation are inside the try, so an error from either one counts.
        InterfaceFile::fromJSON(text, "Broken")->instantiate(owner);
        // Reached only if nothing threw.
        FAIL() << "no error";
    } catch (const NamedException& e) {
        EXPECT_EQ(e.name(), InterfaceFile::kInterfaceFileException);
        // The reason must name the file ("Broken") and also the case's place or key.
        EXPECT_NE(e.reason().find("Broken"), std::string::npos) << e.reason();
        EXPECT_NE(e.reason().find(GetParam().mentions), std::string::npos) << e.reason();
    }
}

// UnknownKey shows the path form "root/0:Label": the root, child 0, then its class.
// OutletOfAnotherClass gives a View to the Label outlet titleLabel.
INSTANTIATE_TEST_SUITE_P(
    Mistakes, BrokenFiles,
    ::testing::Values(
        BrokenCase { "UnknownClass", R"({ "class": "Gizmo" })", "unknown class Gizmo" },
        BrokenCase { "UnknownKey", R"({ "class": "View", "subviews": [ { "class": "Label", "txet": "x" } ] })",
                     "root/0:Label: unknown key \"txet\"" },
        BrokenCase { "WrongType", R"({ "class": "View", "frame": [0, 0, "wide", 10] })", "frame must be" },
        BrokenCase { "BadColour", R"({ "class": "View", "backgroundColor": "#12345" })", "backgroundColor" },
        BrokenCase { "UnknownOutlet", R"({ "class": "View", "outlet": "nothing" })", "unknown outlet \"nothing\"" },
        BrokenCase { "OutletOfAnotherClass", R"({ "class": "View", "outlet": "titleLabel" })",
                     "outlet \"titleLabel\" does not take a View" },
        BrokenCase { "UnknownConnection", R"({ "class": "View", "connections": { "delegate": "owner" } })",
                     "unknown connection \"delegate\"" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InterfaceFileTest, DocumentsOfAnotherFormatAreRefused)
{
    // fromJSON itself throws for a format other than 1 and for text that is not JSON, before any
    // instantiate.
    EXPECT_THROW(InterfaceFile::fromJSON(R"({ "format": 2, "root": { "class": "View" } })", "Future"), NamedException);
    EXPECT_THROW(InterfaceFile::fromJSON("{ not json", "Garbage"), NamedException);
    // A name containing a parent-directory step is not reported as existing.
    EXPECT_FALSE(InterfaceFile::exists("../ui-controllers/data/interface/OwnerScreen"));
}

} // namespace
} // namespace kit::testing

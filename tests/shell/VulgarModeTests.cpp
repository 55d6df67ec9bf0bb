// The vulgar-mode cache, its change contract, the adjectives and the rule
// that puts them into news texts.

#include "ShellTestSupport.h"

#include "app/screenbase/ZFNavigationController.h"
#include "app/screenbase/ZFTitleLabel.h"
#include "app/screenbase/ZFViewController.h"
#include "app/screenbase/ZFVulgarMode.h"
#include "app/shell/ZFMenuItemTableViewCell.h"
#include "app/shell/ZFMenuViewController.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Random.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/SideMenuViewController.h"
#include "kit/ui/TableView.h"

namespace {

struct RuleCase {
    const char* text;
    std::vector<uint32_t> draws; // indexes into the adjective list, in drawing order
    const char* expected;
};

// Draws go to the matches from the last to the first.
const RuleCase kRuleCases[] = {
    { "I ate a pie with the cat", { 20, 1 }, "I ate a goddamn pie with the silky cat" },
    { "x a pie", { 4 }, "x a dick bending pie" },
    { "x the pie", { 18 }, "x the turd-raking pie" },
    { "A pie and The cat", { 0 }, "A pie and The cat" },
    { "a pie at the start", { 0 }, "a pie at the fucking start" },
    { "the pie at the start", { 0 }, "the pie at the fucking start" },
    { "eat an apple", { 0 }, "eat an apple" },
    { "x\ta y and x a\ny", { 0 }, "x\ta y and x a\ny" },
    // The space between the two articles belongs to the first match.
    { "x a the y", { 2 }, "x a shitty the y" },
    { "x a y the z a w", { 13, 10, 11 }, "x a musky y the horny z a sticky w" },
    { "no articles here", { 0 }, "no articles here" },
    { "", { 0 }, "" },
    { " a ", { 19 }, " a fragrant " },
};

// Lays the table out first so that the first five rows of section 0 have cells. A missing cell
// becomes "<no cell>", so the comparison with the expected titles fails and shows which row is
// missing, instead of dereferencing null.
std::vector<std::string> itemRowTitles(ZFMenuViewController& menu)
{
    std::vector<std::string> titles;
    auto table = menu.tableView();
    table->layoutIfNeeded();
    for (long row = 0; row < 5; ++row) {
        auto cell = std::dynamic_pointer_cast<ZFMenuItemTableViewCell>(table->cellForRowAtIndexPath({ 0, row }));
        titles.push_back(cell ? cell->text() : "<no cell>");
    }
    return titles;
}

// The five item rows in menu order; the vulgar list must keep the same order so the two can be
// compared row by row.
const std::vector<std::string> kNormalTitles { "Dashboard", "News", "Comics", "Shorts", "About/Help" };
const std::vector<std::string> kVulgarTitles { "Assboard", "Poos", "Cumics", "Sharts", "Aboot/Help" };

} // namespace

// Each case queues its own draws, so a draw left over from one case never reaches the next.
TEST(VulgarWordRule, PutsALowerCaseAdjectiveAfterEveryPlainSpacedLowerCaseArticle)
{
    for (const auto& c : kRuleCases) {
        useRandomSequence(c.draws);
        EXPECT_EQ(ZFVulgarMode::vulgarizedText(c.text), c.expected) << '"' << c.text << '"';
    }
    // Clears the test source so later tests draw from the real one again.
    kit::setRandomSourceForTesting(nullptr);
}

// The draw is reduced modulo the 21 adjectives: 21 gives index 0, 41 gives 20, and 4294967295
// (2^32 − 1) gives 3, because 2^32 leaves 4 modulo 21.
TEST(VulgarWordRule, EachAdjectiveIsAFreshPickFromTheWholeList)
{
    EXPECT_EQ(std::size(ZFVulgarMode::kVulgarAdjectives), 21u);
    for (uint32_t draw : { 0u, 20u, 21u, 41u, 4294967295u }) {
        useRandomSequence({ draw });
        EXPECT_EQ(ZFVulgarMode::vulgarAdjective(), ZFVulgarMode::kVulgarAdjectives[draw % 21]) << draw;
    }
    kit::setRandomSourceForTesting(nullptr);
    // The list holds title-case entries; the rule above lower-cases them, as "dick bending" shows.
    EXPECT_STREQ(ZFVulgarMode::kVulgarAdjectives[4], "Dick Bending");
    EXPECT_STREQ(ZFVulgarMode::kVulgarAdjectives[20], "Silky");
}

TEST_F(ShellTest, AFirstLaunchCachesNoAndReadsTheStoredValueAgainOnlyAfterAReset)
{
    launch();
    // A first launch writes nothing under the key; it only caches the answer NO.
    EXPECT_FALSE(kit::UserDefaults::standard().hasKey(kVulgarMenuKey));
    EXPECT_FALSE(ZFVulgarMode::vulgarityActive());
    // Launch cached NO: a value stored behind the cache's back is not seen...
    kit::UserDefaults::standard().setBool(kVulgarMenuKey, true);
    EXPECT_FALSE(ZFVulgarMode::vulgarityActive());
    // ...until the cache is dropped.
    ZFVulgarMode::resetVulgarity();
    EXPECT_TRUE(ZFVulgarMode::vulgarityActive());
    // With nothing stored the cache stays empty and every question reads again.
    kit::UserDefaults::standard().removeObjectForKey(kVulgarMenuKey);
    // With the key removed, the reset leaves nothing to cache. The next setBool is therefore seen
    // at once, with no reset in between.
    ZFVulgarMode::resetVulgarity();
    EXPECT_FALSE(ZFVulgarMode::vulgarityActive());
    kit::UserDefaults::standard().setBool(kVulgarMenuKey, true);
    EXPECT_TRUE(ZFVulgarMode::vulgarityActive());
}

TEST_F(ShellTest, ChangingTheSettingRetitlesTheMenuRowsAtOnceButNeverTheScreens)
{
    launch();
    openMenu();
    EXPECT_EQ(itemRowTitles(menu()), kNormalTitles);

    int posts = 0;
    auto observer = kit::NotificationCenter::defaultCenter().addObserver(kVulgarMenuKey,
                                                                         [&](const kit::Notification&) { ++posts; });
    // The reset must come before the post. Otherwise observers that retitle on the notification
    // would read the stale cached value, as the previous test shows.
    auto change = [](bool on) {
        // The change contract of the settings screen.
        kit::UserDefaults::standard().setBool(kVulgarMenuKey, on);
        kit::UserDefaults::standard().synchronize();
        ZFVulgarMode::resetVulgarity();
        kit::NotificationCenter::defaultCenter().post(kVulgarMenuKey);
    };
    change(true);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(itemRowTitles(menu()), kVulgarTitles);
    // The settings row sits in section 1 and keeps its title in vulgar mode.
    auto settings = std::dynamic_pointer_cast<ZFMenuItemTableViewCell>(
        menu().tableView()->cellForRowAtIndexPath({ 1, 0 }));
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->text(), "\u2699 Settings");
    // The comics screen already on its stack keeps its plain title.
    auto comics = std::dynamic_pointer_cast<ZFViewController>(app().comicsController()->viewControllers().front());
    EXPECT_EQ(comics->titleLabel()->text(), "Comics");

    // Closed, the menu follows too.
    app().sideMenuViewController()->hideMenuViewController(false);
    change(false);
    EXPECT_EQ(itemRowTitles(menu()), kNormalTitles);
}

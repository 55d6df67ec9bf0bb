/*
 * Shows a feedback row and the desk's help articles in a two-section table. viewDidLoad makes the
 * table, acts as its data source and delegate, and starts fetchArticles. m_state stays Loading
 * until the callback arrives; it then becomes Loaded or Failed and the table is reloaded. The
 * articles section always has at least one row, a placeholder whose text follows the state.
 * Selecting a row pushes either the feedback form or an article screen onto the navigation stack.
 */
#include "kit/supportdesk/SupportPortalViewController.h"

#include "kit/supportdesk/SupportArticleViewController.h"
#include "kit/supportdesk/SupportFeedbackViewController.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/NavigationItem.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"

namespace kit {

std::shared_ptr<SupportPortalViewController> SupportPortalViewController::make(
    std::shared_ptr<SupportDeskClient> client)
{
    return ViewController::make<SupportPortalViewController>(std::move(client));
}

SupportPortalViewController::SupportPortalViewController(std::shared_ptr<SupportDeskClient> client)
    : m_client(std::move(client))
{
}

void SupportPortalViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    setTitle(kTitle);
    navigationItem()->setTitle(kTitle);
    std::weak_ptr<ViewController> weak = self();
    navigationItem()->setLeftBarButtonItem(
        BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Done, [weak](BarButtonItem&) {
            if (auto me = weak.lock())
                me->dismissViewController(true);
        }));

    m_table_view = TableView::make(view()->bounds());
    m_table_view->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    auto me = std::static_pointer_cast<SupportPortalViewController>(self());
    m_table_view->setDataSource(me);
    m_table_view->setDelegate(me);
    view()->addSubview(m_table_view);

    std::weak_ptr<SupportPortalViewController> weakMe = me;
    // The callback does nothing once the portal has been destroyed. On error the state becomes
    // Failed, and whatever articles arrived are stored anyway but are not shown in that state.
    m_client->fetchArticles([weakMe](std::vector<SupportArticle> articles, std::optional<Error> error) {
        auto portal = weakMe.lock();
        if (!portal)
            return;
        portal->m_state = error ? State::Failed : State::Loaded;
        portal->m_articles = std::move(articles);
        portal->m_table_view->reloadData();
    });
}

long SupportPortalViewController::numberOfRowsInSection(TableView&, long section)
{
    if (section == kContactSection)
        return 1;
    // The articles, or one row that says why there are none.
    return m_state == State::Loaded && !m_articles.empty() ? long(m_articles.size()) : 1;
}

std::shared_ptr<TableViewCell> SupportPortalViewController::cellForRowAtIndexPath(TableView& tableView,
                                                                                  const IndexPath& indexPath)
{
    auto cell = tableView.dequeueReusableCell("SupportCell");
    if (!cell)
        cell = TableViewCell::make(TableViewCellStyle::Default, "SupportCell");
    // Cells are reused across both kinds of row, so each property is set again on every call.
    cell->textLabel()->setNumberOfLines(0);
    if (indexPath.section() == kContactSection) {
        cell->textLabel()->setText(kContactTitle);
        cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
        cell->setSelectionStyle(TableViewCellSelectionStyle::Default);
        return cell;
    }
    // Placeholder text by state: Loaded with no articles gives kNoArticlesText, Loading gives
    // kLoadingText, and Failed gives kFailedText. Placeholder rows get no disclosure indicator and
    // no selection highlight.
    const bool article = m_state == State::Loaded && size_t(indexPath.row()) < m_articles.size();
    std::string text = article      ? m_articles[size_t(indexPath.row())].title
        : m_state == State::Loading ? kLoadingText
        : m_state == State::Failed  ? kFailedText
                                    : kNoArticlesText;
    cell->textLabel()->setText(text);
    cell->setAccessoryType(article ? TableViewCellAccessoryType::DisclosureIndicator
                                   : TableViewCellAccessoryType::None);
    cell->setSelectionStyle(article ? TableViewCellSelectionStyle::Default : TableViewCellSelectionStyle::None);
    return cell;
}

std::optional<std::string> SupportPortalViewController::titleForHeaderInSection(TableView&, long section)
{
    // Only the articles section has a header; the feedback row stands without one.
    return section == kArticlesSection ? std::optional<std::string>("Help Articles") : std::nullopt;
}

void SupportPortalViewController::didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, true);
    auto stack = navigationController();
    // Without a navigation stack there is nowhere to push, so the tap only deselects.
    if (!stack)
        return;
    if (indexPath.section() == kContactSection) {
        // The form shares this portal's client.
        stack->pushViewController(SupportFeedbackViewController::make(m_client), true);
        return;
    }
    // This check matches the one in cellForRowAtIndexPath, so a tap on the placeholder row does
    // nothing.
    if (m_state == State::Loaded && size_t(indexPath.row()) < m_articles.size())
        stack->pushViewController(SupportArticleViewController::make(m_articles[size_t(indexPath.row())]), true);
}

} // namespace kit

#pragma once

#include "kit/supportdesk/SupportDeskClient.h"
#include "kit/ui/TableViewDataSource.h"
#include "kit/ui/TableViewDelegate.h"
#include "kit/ui/ViewController.h"

#include <memory>
#include <vector>

namespace kit {

class TableView;

// The support desk's portal: a way to write to the desk and the desk's help
// articles, read from the desk when the portal opens. Presented modally in
// a navigation stack of its own; Done dismisses it.
class SupportPortalViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    static constexpr const char* kTitle = "Support";
    static constexpr const char* kContactTitle = "Send Us Feedback";
    static constexpr const char* kLoadingText = "Loading...";
    static constexpr const char* kFailedText = "The help articles could not be loaded.";
    static constexpr const char* kNoArticlesText = "No help articles yet.";
    enum Section : long { kContactSection = 0, kArticlesSection = 1 };
    enum class State { Loading, Loaded, Failed };

    static std::shared_ptr<SupportPortalViewController> make(std::shared_ptr<SupportDeskClient> client);

    State state() const { return m_state; }
    const std::vector<SupportArticle>& articles() const { return m_articles; }
    const std::shared_ptr<TableView>& tableView() const { return m_table_view; }

    long numberOfSectionsInTableView(TableView&) override { return 2; }
    long numberOfRowsInSection(TableView& tableView, long section) override;
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) override;
    std::optional<std::string> titleForHeaderInSection(TableView& tableView, long section) override;
    void didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) override;

protected:
    explicit SupportPortalViewController(std::shared_ptr<SupportDeskClient> client);
    void viewDidLoad() override;

private:
    std::shared_ptr<SupportDeskClient> m_client;
    std::shared_ptr<TableView> m_table_view;
    std::vector<SupportArticle> m_articles;
    State m_state { State::Loading };
};

} // namespace kit

#pragma once

#include "app/screenbase/ZFMonthSectionTableController.h"
#include "app/screenbase/ZFViewController.h"
#include "kit/foundation/NotificationCenter.h"

#include <memory>
#include <optional>
#include <string>

class NewsItem;
class ZFNewsItemCell;
namespace kit {
class TableView;
namespace store {
class FetchedResultsController;
}
}

// The list of every stored news post, newest first, under month headings.
// It follows the main context's changes row by row; tapping a row opens the
// post's page on the news stack. The list is built only once one turn of
// the main run loop has passed after the screen was made, so the launch
// does not wait for the first fetch.
class ZFNewsViewController : public ZFViewController, public ZFMonthSectionTableController {
public:
    static constexpr const char* kCellIdentifier = "NewsItemCell";
    static constexpr double kEstimatedRowHeight = 150;
    static constexpr double kHeaderHeight = 34;

    // Nothing until loaded; then made and fetched on the first call.
    std::shared_ptr<kit::store::FetchedResultsController> fetchedResultsController() override;
    bool loaded() const { return m_loaded; }
    void finishSetup();
    void vulgarKeyUpdated(const kit::Notification& notification);
    void configureCell(ZFNewsItemCell& cell, const std::shared_ptr<NewsItem>& item, const kit::IndexPath& indexPath);

    // Table.
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(kit::TableView& tableView,
                                                              const kit::IndexPath& indexPath) override;
    std::optional<double> estimatedHeightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    std::optional<double> heightForHeaderInSection(kit::TableView&, long) override;
    std::shared_ptr<kit::View> viewForHeaderInSection(kit::TableView& tableView, long section) override;
    void didSelectRowAtIndexPath(kit::TableView& tableView, const kit::IndexPath& indexPath) override;

    const std::shared_ptr<kit::TableView>& tableView() const { return m_table_view; }
    void setTableView(std::shared_ptr<kit::TableView> tableView) { m_table_view = std::move(tableView); }
    const std::shared_ptr<ZFNewsItemCell>& sizingCell() const { return m_sizing_cell; }

protected:
    explicit ZFNewsViewController(std::string nibName = {});
    void initialize() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    std::shared_ptr<kit::TableView> listTable() override { return m_table_view; }
    void refreshRow(kit::TableViewCell& cell, const std::shared_ptr<kit::store::ManagedObject>& object,
                    const kit::IndexPath& indexPath) override;

private:
    void setup();

    std::shared_ptr<kit::store::FetchedResultsController> m_fetched_results_controller;
    bool m_loaded { false };
    std::shared_ptr<ZFNewsItemCell> m_sizing_cell;
    std::shared_ptr<kit::TableView> m_table_view;
    kit::NotificationObserver m_vulgar_observer;
};

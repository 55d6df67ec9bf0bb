#pragma once

#include "app/screenbase/ZFMonthSectionList.h"
#include "kit/graphics/EdgeInsets.h"
#include "kit/store/FetchedResultsControllerDelegate.h"
#include "kit/ui/TableViewDataSource.h"
#include "kit/ui/TableViewDelegate.h"

#include <memory>
#include <optional>
#include <string>

namespace kit {
class TableView;
class TableViewCell;
class View;
}

// The part a table screen listing a store list by month shares with the
// others: sections and rows straight from the list, month headings, and
// the list's changes applied to the table row by row as they come.
class ZFMonthSectionTableController : public kit::TableViewDataSource,
                                      public kit::TableViewDelegate,
                                      public kit::store::FetchedResultsControllerDelegate {
public:
    // Nothing while the screen has no list (yet).
    virtual std::shared_ptr<kit::store::FetchedResultsController> fetchedResultsController() = 0;

    long numberOfSectionsInTableView(kit::TableView&) override;
    long numberOfRowsInSection(kit::TableView&, long section) override;
    // "<month name> <year>", after a fresh adjective in vulgar mode; nothing
    // for a month below 1 or above 12.
    std::optional<std::string> titleForHeaderInSection(kit::TableView&, long section) override;

    void willChangeContent(kit::store::FetchedResultsController&) override;
    void didChangeSection(kit::store::FetchedResultsController&, const kit::store::SectionInfo&, size_t index,
                          kit::store::ChangeType type) override;
    void didChangeObject(kit::store::FetchedResultsController&, const kit::store::ObjectID& objectID,
                         std::optional<kit::store::IndexPath> indexPath, kit::store::ChangeType type,
                         std::optional<kit::store::IndexPath> newIndexPath) override;
    void didChangeContent(kit::store::FetchedResultsController&) override;

protected:
    // The table the list's changes go to; without one they are dropped.
    virtual std::shared_ptr<kit::TableView> listTable() = 0;
    // Shows a changed object again in the row on screen that holds it.
    virtual void refreshRow(kit::TableViewCell& cell, const std::shared_ptr<kit::store::ManagedObject>& object,
                            const kit::IndexPath& indexPath) = 0;

    // The list of `request`'s results in the default context, one section
    // per month, reporting its changes to `self` (this screen); fetched once.
    // A failed fetch leaves it empty until the next change reaches it.
    static std::shared_ptr<kit::store::FetchedResultsController> makeMonthList(
        kit::store::FetchRequest request, std::weak_ptr<kit::store::FetchedResultsControllerDelegate> self);
    // Lets go of the row chosen before, as the screen comes back.
    void deselectSelectedRow();

    template<class T>
    std::shared_ptr<T> listItemAt(const kit::IndexPath& indexPath)
    {
        return ZFMonthSectionList::itemAt<T>(fetchedResultsController(), indexPath);
    }

    // A white band with the heading, between 2-point black edges above and
    // below it.
    static std::shared_ptr<kit::View> makeMonthHeader(double width, double height, double fontSize,
                                                      const kit::EdgeInsets& insets,
                                                      const std::optional<std::string>& title);
};

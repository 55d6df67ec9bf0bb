/*
 * Connects a month-grouped store list to a table view. The data-source calls pass whatever list
 * the subclass returns to ZFMonthSectionList. The list's change callbacks are replayed on the
 * subclass's table in order: willChangeContent, then any section and object changes, then
 * didChangeContent. These map to beginUpdates, the matching section and row edits, and endUpdates.
 * Subclasses supply the list, the table and the way a row is shown again; makeMonthList builds a
 * list that is already wired and fetched.
 */
#include "app/screenbase/ZFMonthSectionTableController.h"

#include "app/screenbase/ZFInsetLabel.h"
#include "kit/graphics/Font.h"
#include "kit/store/Store.h"
#include "kit/ui/TableView.h"

namespace {

// Every inserted, deleted or moved section and row fades.
constexpr auto kRowAnimation = kit::TableViewRowAnimation::Fade;

} // namespace

long ZFMonthSectionTableController::numberOfSectionsInTableView(kit::TableView&)
{
    return ZFMonthSectionList::numberOfSections(fetchedResultsController());
}

long ZFMonthSectionTableController::numberOfRowsInSection(kit::TableView&, long section)
{
    return ZFMonthSectionList::numberOfObjects(fetchedResultsController(), section);
}

std::optional<std::string> ZFMonthSectionTableController::titleForHeaderInSection(kit::TableView&, long section)
{
    // Month and year are joined by a single space, and so are the adjective and the month title.
    return ZFMonthSectionList::headingTitle(fetchedResultsController(), section, " ", " ");
}

std::shared_ptr<kit::store::FetchedResultsController> ZFMonthSectionTableController::makeMonthList(
    kit::store::FetchRequest request, std::weak_ptr<kit::store::FetchedResultsControllerDelegate> self)
{
    auto list = kit::store::FetchedResultsController::create(std::move(request), kit::store::Store::defaultContext(),
                                                             "sectionTitle");
    // The delegate is set before the fetch, so every change after it is reported.
    list->setDelegate(std::move(self));
    list->performFetch();
    return list;
}

void ZFMonthSectionTableController::deselectSelectedRow()
{
    if (auto table = listTable())
        if (auto selected = table->indexPathForSelectedRow())
            table->deselectRowAtIndexPath(*selected, true);
}

std::shared_ptr<kit::View> ZFMonthSectionTableController::makeMonthHeader(double width, double height, double fontSize,
                                                                          const kit::EdgeInsets& insets,
                                                                          const std::optional<std::string>& title)
{
    auto header = kit::View::make(kit::Rect(0, 0, width, height));
    header->setBackgroundColor(kit::Color::black());
    header->setAutoresizingMask(kit::Autoresizing::FlexibleWidth);

    // The label sits at y 2 and is 4 points shorter than the header, so the header's black shows
    // above and below it. In a 30-point header the label spans 2 to 28.
    auto label = ZFInsetLabel::make(kit::Rect(0, 2, width, height - 4));
    label->setFont(kit::Font::named("CreativeBlock BB", fontSize));
    label->setText(title.value_or(""));
    label->setEdgeInsets(insets);
    // This colour is not set as persistent, so a later setBackgroundColor call on the label can
    // still change it.
    label->setBackgroundColor(kit::Color::white());
    label->setAutoresizingMask(kit::Autoresizing::FlexibleWidth);
    header->addSubview(label);
    return header;
}

void ZFMonthSectionTableController::willChangeContent(kit::store::FetchedResultsController&)
{
    if (auto table = listTable())
        table->beginUpdates();
}

void ZFMonthSectionTableController::didChangeSection(kit::store::FetchedResultsController&,
                                                     const kit::store::SectionInfo&, size_t index,
                                                     kit::store::ChangeType type)
{
    auto table = listTable();
    if (!table)
        return;
    // Only whole-section insertions and deletions are applied; any other change type leaves the
    // sections as they are.
    if (type == kit::store::ChangeType::Insert)
        table->insertSections({ long(index) }, kRowAnimation);
    else if (type == kit::store::ChangeType::Delete)
        table->deleteSections({ long(index) }, kRowAnimation);
}

void ZFMonthSectionTableController::didChangeObject(kit::store::FetchedResultsController& list,
                                                    const kit::store::ObjectID&,
                                                    std::optional<kit::store::IndexPath> indexPath,
                                                    kit::store::ChangeType type,
                                                    std::optional<kit::store::IndexPath> newIndexPath)
{
    auto table = listTable();
    if (!table)
        return;
    const auto viewPath = &ZFMonthSectionList::viewPath;
    switch (type) {
    case kit::store::ChangeType::Insert:
        if (newIndexPath)
            table->insertRowsAtIndexPaths({ viewPath(*newIndexPath) }, kRowAnimation);
        break;
    case kit::store::ChangeType::Delete:
        if (indexPath)
            table->deleteRowsAtIndexPaths({ viewPath(*indexPath) }, kRowAnimation);
        break;
    // A move is applied as a delete at the old path and an insert at the new one, inside the same
    // update batch.
    case kit::store::ChangeType::Move:
        if (indexPath)
            table->deleteRowsAtIndexPaths({ viewPath(*indexPath) }, kRowAnimation);
        if (newIndexPath)
            table->insertRowsAtIndexPaths({ viewPath(*newIndexPath) }, kRowAnimation);
        break;
    case kit::store::ChangeType::Update:
        // Only a row on screen shows the object again, and only its object
        // is read (the list already holds the new results).
        if (indexPath && newIndexPath)
            if (auto cell = table->cellForRowAtIndexPath(viewPath(*indexPath)))
                if (auto object = list.objectAtIndexPath(*newIndexPath))
                    refreshRow(*cell, object, viewPath(*indexPath));
        break;
    }
}

// Pairs with the beginUpdates in willChangeContent; both calls are skipped alike when there is no
// table.
void ZFMonthSectionTableController::didChangeContent(kit::store::FetchedResultsController&)
{
    if (auto table = listTable())
        table->endUpdates();
}

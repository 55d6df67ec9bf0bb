#pragma once

#include "kit/ui/IndexPath.h"

#include <memory>
#include <optional>
#include <string>

namespace kit {

class TableView;
class TableViewCell;

// What a table asks for its content. Only the row count and the cells must
// be answered.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual long numberOfSectionsInTableView(TableView&) { return 1; }
    virtual long numberOfRowsInSection(TableView& tableView, long section) = 0;
    // Must return a cell; usually one from tableView.dequeueReusableCell.
    virtual std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) = 0;
    // A section with a title and no header view of the delegate's shows the
    // title in a plain header band.
    virtual std::optional<std::string> titleForHeaderInSection(TableView&, long /*section*/) { return std::nullopt; }
};

} // namespace kit

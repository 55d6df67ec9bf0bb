#pragma once

#include "kit/ui/IndexPath.h"
#include "kit/ui/ScrollViewDelegate.h"

#include <memory>
#include <optional>

namespace kit {

class TableView;
class TableViewCell;
class View;

// What a table asks about layout and tells about selection. Every call has
// a default: nullopt heights fall back to the table's own row and header
// heights.
class TableViewDelegate : public ScrollViewDelegate {
public:
    // TableView::kAutomaticDimension asks the cell for its height.
    virtual std::optional<double> heightForRowAtIndexPath(TableView&, const IndexPath&) { return std::nullopt; }
    // With an estimate, the real height is asked only once a row is shown.
    virtual std::optional<double> estimatedHeightForRowAtIndexPath(TableView&, const IndexPath&)
    {
        return std::nullopt;
    }
    virtual std::optional<double> heightForHeaderInSection(TableView&, long /*section*/) { return std::nullopt; }
    virtual std::shared_ptr<View> viewForHeaderInSection(TableView&, long /*section*/) { return nullptr; }

    virtual void willDisplayCell(TableView&, const std::shared_ptr<TableViewCell>&, const IndexPath&) { }
    virtual void didSelectRowAtIndexPath(TableView&, const IndexPath&) { }
    virtual void didDeselectRowAtIndexPath(TableView&, const IndexPath&) { }
};

} // namespace kit

#pragma once

#include "kit/store/IndexPath.h"
#include "kit/store/ObjectID.h"

#include <cstddef>
#include <optional>

namespace kit::store {

class FetchedResultsController;
class SectionInfo;

enum class ChangeType { Insert, Delete, Move, Update };

// Told how a controller's results changed after a save or merge reached its
// context. Between willChangeContent and didChangeContent come the section
// changes (Insert or Delete) and the object changes, in the terms of a
// table's batch update: deletions and the old side of moves and updates use
// index paths of the results before the change, insertions and the new side
// use those after it. The controller already answers with the new results
// during the calls. An object whose section was inserted is reported as
// inserted too, and one whose section was deleted as deleted.
//
// Objects are named by their IDs: a change of a hundred thousand rows costs
// a hundred thousand IDs, and nothing is read from the store to report it.
// A delegate that shows an object asks the controller for it (for the rows
// on screen only), which reads it then.
class FetchedResultsControllerDelegate {
public:
    virtual ~FetchedResultsControllerDelegate() = default;
    virtual void willChangeContent(FetchedResultsController&) { }
    virtual void didChangeSection(FetchedResultsController&, const SectionInfo&, size_t /*index*/, ChangeType) { }
    virtual void didChangeObject(FetchedResultsController&, const ObjectID& /*objectID*/,
                                 std::optional<IndexPath> /*indexPath*/, ChangeType,
                                 std::optional<IndexPath> /*newIndexPath*/)
    {
    }
    virtual void didChangeContent(FetchedResultsController&) { }
};

} // namespace kit::store

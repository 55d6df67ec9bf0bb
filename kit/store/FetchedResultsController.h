#pragma once

#include "kit/foundation/Error.h"
#include "kit/store/FetchRequest.h"
#include "kit/store/FetchResults.h"
#include "kit/store/FetchedResultsControllerDelegate.h"
#include "kit/store/IndexPath.h"
#include "kit/store/ObjectContext.h"
#include "kit/store/SectionInfo.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kit::store {

// The results of a fetch request grouped into sections by one key, kept in
// step with the context: while it has a delegate, every save or merge that
// reaches the context and changes the results is reported to it. Sections
// come in the order of their first object, so the first sort key should
// order the section key too.
class FetchedResultsController : public std::enable_shared_from_this<FetchedResultsController> {
public:
    // `cacheName` is accepted for the callers' sake; nothing is cached on disk.
    static std::shared_ptr<FetchedResultsController> create(FetchRequest request,
                                                            std::shared_ptr<ObjectContext> context,
                                                            std::string sectionNameKeyPath = {},
                                                            std::string cacheName = {});

    // The request may be changed in place (a new predicate); performFetch
    // then reads with it.
    FetchRequest& fetchRequest() { return m_request; }
    const std::shared_ptr<ObjectContext>& managedObjectContext() const { return m_context; }
    const std::string& sectionNameKeyPath() const { return m_section_key; }

    bool performFetch(kit::Error* error = nullptr);

    const FetchResults& fetchedObjects() const { return m_results; }
    const std::vector<SectionInfo>& sections() const { return m_sections; }
    // nullptr when there is no object at the path.
    std::shared_ptr<ManagedObject> objectAtIndexPath(const IndexPath& indexPath) const;
    std::optional<IndexPath> indexPathForObject(const ManagedObject& object) const;
    std::optional<IndexPath> indexPathForObjectID(const ObjectID& id) const;

    // Reads of the whole results so far, for tests and measurements.
    size_t wholeReads() const { return m_whole_reads; }

    // Without a delegate the controller does no tracking work at all.
    void setDelegate(std::weak_ptr<FetchedResultsControllerDelegate> delegate);
    std::shared_ptr<FetchedResultsControllerDelegate> delegate() const { return m_delegate.lock(); }

private:
    FetchedResultsController(FetchRequest request, std::shared_ptr<ObjectContext> context, std::string sectionKey)
        : m_request(std::move(request))
        , m_context(std::move(context))
        , m_section_key(std::move(sectionKey))
    {
    }

    struct Snapshot {
        std::vector<ObjectID> ids;
        std::vector<std::string> names; // per section
        std::vector<size_t> offsets;    // per section, plus the end
    };
    bool read(Snapshot& snapshot, kit::Error* error);
    // Whether an update of these values could move an object into, out of
    // or within the results.
    bool touchesOrder(const ChangeSet::Update& update) const;
    // Updates in place only: the objects stay where they are and are
    // reported as updated, without reading anything. False when the changes
    // need a read.
    bool reportUpdatesInPlace(const ChangeSet& changes, FetchedResultsControllerDelegate& delegate);
    void tellUpdatesInPlace(const ChangeSet& changes, FetchedResultsControllerDelegate& delegate);
    // A change set that follows the results' own state takes its new and
    // deleted objects in without reading the results again: only the new
    // objects are read, and placed among the others by their sort keys.
    // False when it needs a whole read (then nothing was changed).
    bool applyInPlace(const ChangeSet& changes, FetchedResultsControllerDelegate& delegate);
    // Where an object sorts among the results: how many of them come before
    // it. nullopt when that cannot be told from the objects in memory.
    std::optional<size_t> placeAmongResults(const ManagedObject& object);
    // What a read depends on besides the data: the request and section key.
    std::string requestKey() const;
    void adopt(Snapshot snapshot);
    void contextDidChange(const ChangeSet& changes);
    IndexPath pathOf(const Snapshot& snapshot, size_t index) const;

    FetchRequest m_request;
    std::shared_ptr<ObjectContext> m_context;
    std::string m_section_key;
    std::weak_ptr<FetchedResultsControllerDelegate> m_delegate;
    std::shared_ptr<ObjectContext::ChangeHandler> m_handler;
    bool m_fetched { false };
    // The context's data stamp and the request at the last read: a fetch
    // with both unchanged reads nothing.
    std::optional<std::pair<int64_t, uint64_t>> m_read_stamp;
    std::string m_read_request;
    std::optional<Predicate> m_read_predicate;
    // Attributes of the filter, sort and sections.
    std::unordered_set<std::string> m_order_keys;
    // Whether each section's objects come together in the sort order, so
    // the results are in sort order as a whole.
    bool m_sections_contiguous { true };
    // The last of the store's commits the results are known to hold, for
    // taking change sets in one by one.
    uint64_t m_seen_commit { 0 };
    size_t m_whole_reads { 0 };

    Snapshot m_snapshot;
    FetchResults m_results;
    std::vector<SectionInfo> m_sections;
    mutable std::unordered_map<ObjectID, size_t, ObjectID::Hash> m_position;
};

} // namespace kit::store

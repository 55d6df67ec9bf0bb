/*
 * Keeps a per-section model of row heights and offsets for a plain-style table, and turns it into
 * visible cells, floating headers and a content size. loadData and applyUpdate build m_sections
 * from row counts, and each Row starts from an estimate or a fixed height. recomputeGeometry then
 * turns those heights into section tops, row tops, section bottoms and the content size.
 * layoutContent gets cells only for rows that overlap the visible band, measures automatic rows,
 * and redoes the geometry up to kLayoutPasses times as real heights replace estimates. The
 * geometry queries call ensureData first, so they answer before the first layout.
 */
#include "kit/ui/TableView.h"

#include "kit/foundation/Error.h"
#include "kit/ui/Label.h"

#include <algorithm>
#include <set>

namespace kit {

namespace {
// How many passes a layout may take while real heights replace estimates.
constexpr int kLayoutPasses = 4;
// Free cells kept per identifier.
constexpr size_t kMaxReusable = 32;

// The inequalities are strict: a span that only touches the band's edge does not count, so a row
// ending exactly at minY is out.
bool overlaps(double top, double height, double minY, double maxY)
{
    return top < maxY && top + height > minY;
}
} // namespace

TableView::TableView() : CellListView({ "table's", "row" }, kMaxReusable)
{
    setBackgroundColor(Color::white());
    setAlwaysBounceVertical(true);
}

TableView::~TableView() = default;

std::shared_ptr<TableView> TableView::make(const Rect& frame)
{
    auto table = create<TableView>();
    table->initFrame(frame);
    return table;
}

void TableView::setRowHeight(double height)
{
    // Each height setting reloads all rows, since any row's height and offset may depend on it.
    m_row_height = height;
    reloadData();
}

void TableView::setEstimatedRowHeight(double height)
{
    m_estimated_row_height = height;
    reloadData();
}

void TableView::setSectionHeaderHeight(double height)
{
    m_section_header_height = height;
    reloadData();
}

void TableView::setSeparatorStyle(TableViewSeparatorStyle style)
{
    m_separator_style = style;
    // Cells draw their own separators, so a change of style, color or inset needs only a new
    // layout, which hands the settings to each visible cell.
    setNeedsLayout();
}

void TableView::setSeparatorColor(const Color& color)
{
    m_separator_color = color;
    setNeedsLayout();
}

void TableView::setSeparatorInset(const EdgeInsets& inset)
{
    m_separator_inset = inset;
    setNeedsLayout();
}

void TableView::setBackgroundView(std::shared_ptr<View> view)
{
    if (m_background_view)
        m_background_view->removeFromSuperview();
    m_background_view = std::move(view);
    // Index 0 puts the background behind every cell and header; layout also sends it to the back
    // on each pass.
    if (m_background_view)
        insertSubview(m_background_view, 0);
    setNeedsLayout();
}

void TableView::setTableFooterView(std::shared_ptr<View> view)
{
    if (m_footer_view)
        m_footer_view->removeFromSuperview();
    m_footer_view = std::move(view);
    if (m_footer_view)
        addSubview(m_footer_view);
    // The footer's height changes the content size, so the geometry is redone at once, but only
    // once rows are loaded; before that, loadData places the footer.
    if (m_data_valid)
        recomputeGeometry();
    setNeedsLayout();
}

// MARK: Cells and reuse

void TableView::registerCellFactory(const std::string& identifier, CellFactory factory)
{
    // A second registration for the same identifier replaces the first.
    m_factories[identifier] = std::move(factory);
}

void TableView::registerInterfaceFile(const std::string& fileName, const std::string& identifier)
{
    registerCellFactory(identifier, [fileName](const std::string& id) {
        auto cell = cellFromInterfaceFile(fileName, id, "table view cell");
        // The identifier the cell was asked for overrides whatever the interface file set.
        cell->setReuseIdentifier(id);
        return cell;
    });
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier)
{
    // Free cells are tried before the factory, so the factory runs only when no free cell of this
    // identifier is waiting.
    if (auto cell = takeFreeCell(identifier))
        return cell;
    auto factory = m_factories.find(identifier);
    if (factory == m_factories.end())
        return nullptr;
    auto cell = factory->second(identifier);
    // A cell that already has an identifier keeps it; only a cell with none gets the one it was
    // requested under.
    if (cell && cell->reuseIdentifier().empty())
        cell->setReuseIdentifier(identifier);
    return cell;
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier, const IndexPath& indexPath)
{
    auto cell = dequeueReusableCell(identifier);
    if (!cell)
        raise(kInconsistency,
              "unable to dequeue a cell with identifier " + identifier
                  + " - register a class or an interface file for the identifier");
    // The row's rect needs loaded data. A row of zero height, or a path out of range (whose rect
    // is empty), falls back to rowHeight for the cell's height.
    ensureData();
    const Rect rect = rectForRowAtIndexPath(indexPath);
    cell->setFrame(Rect(0, 0, bounds().width(), rect.height() > 0 ? rect.height() : m_row_height));
    return cell;
}

// MARK: Data and geometry

long TableView::sectionCount(TableViewDataSource& source)
{
    return source.numberOfSectionsInTableView(*this);
}

long TableView::rowCount(TableViewDataSource& source, long section)
{
    return source.numberOfRowsInSection(*this, section);
}

std::shared_ptr<TableViewCell> TableView::cellFromDataSource(TableViewDataSource& source, const IndexPath& indexPath)
{
    return source.cellForRowAtIndexPath(*this, indexPath);
}

// Picks in this order: the delegate's estimate, then estimatedRowHeight if it is positive, then a
// fixed height that needs no cell, else a guess. Only a fixed height counts as measured; any other
// start is replaced in layout once the cell is measured. For example, with rowHeight 60 and no
// estimate, the row starts at 60 and is final.
TableView::Row TableView::initialRow(const IndexPath& indexPath)
{
    auto delegate = m_delegate.lock();
    std::optional<double> estimate = delegate ? delegate->estimatedHeightForRowAtIndexPath(*this, indexPath)
                                              : std::nullopt;
    if (!estimate && m_estimated_row_height > 0)
        estimate = m_estimated_row_height;
    if (estimate)
        return { std::max(0.0, *estimate), false };
    // With no cell, measuredHeight answers only for fixed heights; an automatic height returns
    // nothing and falls through to the guess.
    if (auto h = measuredHeight(indexPath, nullptr))
        return { *h, true };
    // Automatic without an estimate: a guess until the cell is measured.
    return { m_row_height > 0 ? m_row_height : 44, false };
}

std::optional<double> TableView::measuredHeight(const IndexPath& indexPath, TableViewCell* cell)
{
    auto delegate = m_delegate.lock();
    // The delegate's height overrides rowHeight, and only kAutomaticDimension asks the cell
    // itself. Any other negative height clamps to 0.
    double h = m_row_height;
    if (delegate)
        if (auto d = delegate->heightForRowAtIndexPath(*this, indexPath))
            h = *d;
    if (h != kAutomaticDimension)
        return std::max(0.0, h);
    if (!cell)
        return std::nullopt;
    // The cell is widened to the table before layout, so its size-to-fit works at the real width;
    // its current height is kept.
    cell->setFrame(Rect(0, 0, bounds().width(), cell->bounds().height()));
    cell->layoutIfNeeded();
    return std::max(0.0, cell->sizeThatFits(Size(bounds().width(), 0)).height);
}

// The delegate's height wins. Otherwise a section has a header only when it has a non-empty title,
// at sectionHeaderHeight, so an untitled section takes no space.
double TableView::headerHeightFor(long section)
{
    if (auto delegate = m_delegate.lock())
        if (auto h = delegate->heightForHeaderInSection(*this, section))
            return std::max(0.0, *h);
    if (auto source = m_data_source.lock()) {
        const auto title = source->titleForHeaderInSection(*this, section);
        if (title && !title->empty())
            return m_section_header_height;
    }
    return 0;
}

void TableView::loadData(const std::vector<long>& counts)
{
    // Every row restarts from initialRow and every header height is asked again; old heights,
    // measured or not, are discarded.
    const long sections = static_cast<long>(counts.size());
    m_sections.assign(static_cast<size_t>(sections), Section());
    for (long s = 0; s < sections; ++s) {
        Section& section = m_sections[static_cast<size_t>(s)];
        section.headerHeight = headerHeightFor(s);
        section.rows.reserve(static_cast<size_t>(counts[static_cast<size_t>(s)]));
        for (long r = 0; r < counts[static_cast<size_t>(s)]; ++r)
            section.rows.push_back(initialRow(IndexPath(s, r)));
    }
    recomputeGeometry();
}

void TableView::recomputeGeometry()
{
    // Lays the sections end to end from y = 0: each section's top, then its header, then its rows.
    // For example, a header of 22 and rows of 44 and 44 give top 0, rowTops 22 and 66, and bottom
    // 110, and the next section starts at 110.
    double y = 0;
    for (Section& section : m_sections) {
        section.top = y;
        y += section.headerHeight;
        section.rowTops.resize(section.rows.size());
        for (size_t r = 0; r < section.rows.size(); ++r) {
            section.rowTops[r] = y;
            y += section.rows[r].height;
        }
        section.bottom = y;
    }
    if (m_footer_view) {
        // The footer sits right after the last section at its own height, and that height is added
        // to the content size.
        m_footer_view->setFrame(Rect(0, y, bounds().width(), m_footer_view->frame().height()));
        y += m_footer_view->frame().height();
    }
    setContentSize(Size(bounds().width(), y));
}

long TableView::numberOfSections()
{
    ensureData();
    return static_cast<long>(m_sections.size());
}

long TableView::numberOfRowsInSection(long section)
{
    ensureData();
    // A section out of range reports 0 rows instead of failing.
    if (section < 0 || section >= static_cast<long>(m_sections.size()))
        return 0;
    return static_cast<long>(m_sections[static_cast<size_t>(section)].rows.size());
}

Rect TableView::rectForRowAtIndexPath(const IndexPath& indexPath)
{
    ensureData();
    // A path out of range gets an empty rect.
    if (indexPath.section() < 0 || indexPath.section() >= static_cast<long>(m_sections.size()))
        return {};
    const Section& section = m_sections[static_cast<size_t>(indexPath.section())];
    if (indexPath.row() < 0 || indexPath.row() >= static_cast<long>(section.rows.size()))
        return {};
    const size_t r = static_cast<size_t>(indexPath.row());
    return { 0, section.rowTops[r], bounds().width(), section.rows[r].height };
}

Rect TableView::rectForHeaderInSection(long section)
{
    ensureData();
    if (section < 0 || section >= static_cast<long>(m_sections.size()))
        return {};
    const Section& s = m_sections[static_cast<size_t>(section)];
    return { 0, s.top, bounds().width(), s.headerHeight };
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(const Point& point)
{
    ensureData();
    // A point left or right of the table matches no row.
    if (point.x < 0 || point.x >= bounds().width())
        return std::nullopt;
    for (size_t s = 0; s < m_sections.size(); ++s) {
        const Section& section = m_sections[s];
        if (point.y < section.top || point.y >= section.bottom)
            continue;
        // upper_bound finds the first row that starts below the point, and the row before it holds
        // the point. With rowTops 22 and 66, y 50 gives row 0. y 10 gives begin, so the point is
        // in the header; so does any point in a section with no rows.
        auto it = std::upper_bound(section.rowTops.begin(), section.rowTops.end(), point.y);
        if (it == section.rowTops.begin())
            return std::nullopt; // in the header
        const size_t r = static_cast<size_t>(std::distance(section.rowTops.begin(), it) - 1);
        return IndexPath(static_cast<long>(s), static_cast<long>(r));
    }
    return std::nullopt;
}

std::shared_ptr<View> TableView::headerViewForSection(long section) const
{
    auto it = m_headers.find(section);
    return it == m_headers.end() ? nullptr : it->second;
}

// MARK: Reload and updates

void TableView::dropHeaders()
{
    // Headers are subviews of the table, so each is taken off screen as well as forgotten.
    for (auto& [section, header] : m_headers)
        header->removeFromSuperview();
    m_headers.clear();
}

void TableView::dropVisibleContent()
{
    CellListView::dropVisibleContent();
    dropHeaders();
}

// The animation of an update is the last one asked for before it applies.
void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation)
{
    m_pending_animation = animation;
    addInsertedRows(indexPaths);
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation)
{
    m_pending_animation = animation;
    addDeletedRows(indexPaths);
}

void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation)
{
    m_pending_animation = animation;
    addReloadedRows(indexPaths);
}

void TableView::insertSections(const std::vector<long>& sections, TableViewRowAnimation animation)
{
    m_pending_animation = animation;
    addInsertedSections(sections);
}

void TableView::deleteSections(const std::vector<long>& sections, TableViewRowAnimation animation)
{
    m_pending_animation = animation;
    addDeletedSections(sections);
}

std::vector<long> TableView::currentCounts() const
{
    std::vector<long> counts;
    for (const Section& s : m_sections)
        counts.push_back(static_cast<long>(s.rows.size()));
    return counts;
}

void TableView::applyUpdate(const ListMapping& mapping, const std::vector<long>& newCounts,
                            std::vector<std::shared_ptr<TableViewCell>> leaving)
{
    // Builds the new section list at the new counts and copies each surviving row's height and
    // measured flag to its new path. Deleted rows map to nothing, and reloaded rows are skipped on
    // purpose, so their heights are asked for anew.
    const long sectionCount = static_cast<long>(newCounts.size());
    std::vector<Section> sections(static_cast<size_t>(sectionCount));
    for (long s = 0; s < sectionCount; ++s)
        sections[static_cast<size_t>(s)].rows.resize(static_cast<size_t>(newCounts[static_cast<size_t>(s)]));
    std::set<IndexPath> carried;
    for (long os = 0; os < static_cast<long>(m_sections.size()); ++os)
        for (long r = 0; r < static_cast<long>(m_sections[static_cast<size_t>(os)].rows.size()); ++r) {
            const IndexPath old(os, r);
            const auto now = mapping.newIndexPath(old);
            if (!now || mapping.isReloaded(old))
                continue;
            sections[static_cast<size_t>(now->section())].rows[static_cast<size_t>(now->row())] =
                m_sections[static_cast<size_t>(os)].rows[static_cast<size_t>(r)];
            carried.insert(*now);
        }
    for (long s = 0; s < sectionCount; ++s) {
        Section& section = sections[static_cast<size_t>(s)];
        // Rows not carried over (inserted or reloaded) start from initialRow, and every header
        // height is asked again, since sections may have moved.
        section.headerHeight = headerHeightFor(s);
        for (long r = 0; r < static_cast<long>(section.rows.size()); ++r)
            if (!carried.count(IndexPath(s, r)))
                section.rows[static_cast<size_t>(r)] = initialRow(IndexPath(s, r));
    }

    // Headers are keyed by section index, which the update may have shifted, so all of them are
    // dropped and layoutHeaders builds them again.
    dropHeaders();

    m_sections = std::move(sections);
    recomputeGeometry();

    // Leaving cells animate out only if the batch asked for an animation and animations are
    // enabled globally.
    const bool animated = m_pending_animation != TableViewRowAnimation::None && View::areAnimationsEnabled();
    m_cells.retire(leaving, animated, kRowAnimationSeconds, std::static_pointer_cast<View>(shared_from_this()),
                   enqueuer());
    // Layout gets the mapping, which placeCell uses for cells already on screen.
    layoutContent(&mapping, m_pending_animation);
    placeKeyRing();
}

// MARK: Layout

void TableView::layoutSubviews()
{
    // The base scroll-view layout runs first; then the cells follow the current offset with no
    // animation.
    ScrollView::layoutSubviews();
    layoutContent(nullptr, TableViewRowAnimation::None);
    placeKeyRing();
}

std::optional<Rect> TableView::keyItemFrame(const IndexPath& indexPath)
{
    // Only paths that are items have a key frame.
    if (!isItem(indexPath))
        return std::nullopt;
    return rectForRowAtIndexPath(indexPath);
}

void TableView::activateKeyItem(const IndexPath& indexPath)
{
    // A row that holds a control (a switch) is the control's: Enter works
    // it, as a tap on it would.
    if (auto cell = cellForRowAtIndexPath(indexPath)) {
        if (const auto& accessory = cell->accessoryView(); accessory && accessory->canBecomeKeyFocus()) {
            accessory->activateByKey();
            return;
        }
    }
    CellListView::activateKeyItem(indexPath);
}

void TableView::layoutContent(const ListMapping* mapping, TableViewRowAnimation animation)
{
    // When beginLayoutPass refuses, nothing is laid out and endLayoutPass is not called.
    if (!beginLayoutPass())
        return;
    ensureData();
    const bool animated = mapping && animation != TableViewRowAnimation::None && View::areAnimationsEnabled();
    const double width = bounds().width();
    std::set<IndexPath> wanted;
    std::set<IndexPath> fresh;
    // Gives back the cells of rows not in wanted; it is called on each pass and once more after
    // the last one.
    auto recycleUnwanted = [this, &wanted] { m_cells.keepOnly(wanted, enqueuer()); };
    for (int pass = 0; pass < kLayoutPasses; ++pass) {
        const double minY = contentOffset().y;
        const double maxY = minY + bounds().height();
        wanted.clear();
        for (size_t s = 0; s < m_sections.size(); ++s) {
            const Section& section = m_sections[s];
            // A whole section outside the band is skipped before its rows are tested.
            if (!overlaps(section.top, section.bottom - section.top, minY, maxY))
                continue;
            // A zero-height row counts as 0.5 tall, so one sitting exactly at the band's top still
            // gets a cell and can be measured.
            for (size_t r = 0; r < section.rows.size(); ++r)
                if (overlaps(section.rowTops[r], std::max(section.rows[r].height, 0.5), minY, maxY))
                    wanted.insert(IndexPath(static_cast<long>(s), static_cast<long>(r)));
        }
        // Rows that left the view give their cells back first, so the rows
        // coming in can have them.
        recycleUnwanted();
        bool heightsChanged = false;
        for (const IndexPath& path : wanted) {
            Section& section = m_sections[static_cast<size_t>(path.section())];
            Row& row = section.rows[static_cast<size_t>(path.row())];
            std::shared_ptr<TableViewCell> cell = cellForRowAtIndexPath(path);
            if (!cell) {
                // A row with no cell gets one through obtainCell; if none comes, the row is
                // skipped, and it stays unmeasured.
                cell = obtainCell(path);
                if (!cell)
                    continue;
                fresh.insert(path);
                // A new cell is framed at the row's current height, which may still be an
                // estimate, before it is measured.
                cell->setFrame(Rect(0, section.rowTops[static_cast<size_t>(path.row())], width, row.height));
            }
            // Each row is measured once, and the measured height stays until a reload or an
            // update.
            if (!row.measured) {
                if (auto h = measuredHeight(path, cell.get())) {
                    // Any change moves the rows below it. For example, an estimate of 44 measured
                    // as 80 pushes every later row down 36, so the band may now hold different
                    // rows.
                    heightsChanged = heightsChanged || *h != row.height;
                    row.height = *h;
                }
                row.measured = true;
            }
        }
        // Stops as soon as a pass changes no height; otherwise it runs at most kLayoutPasses
        // passes, and rows still unmeasured wait for the next layout.
        if (!heightsChanged)
            break;
        recomputeGeometry();
    }
    recycleUnwanted();
    // fresh keeps only paths that still have a visible cell, so willDisplayCell is not sent for a
    // cell recycled in a later pass.
    for (auto it = fresh.begin(); it != fresh.end();)
        it = m_cells.visible().count(*it) ? std::next(it) : fresh.erase(it);

    const bool separators = m_separator_style != TableViewSeparatorStyle::None;
    auto delegate = m_delegate.lock();
    for (auto& [path, visibleCell] : m_cells.visible()) {
        // A plain local: lambdas below capture it, which older compilers
        // refuse for a structured binding.
        const auto cell = visibleCell;
        const Rect target = rectForRowAtIndexPath(path);
        // The separator settings are pushed to every visible cell on each layout.
        cell->setSeparator(separators, m_separator_inset, m_separator_color);
        const bool isNew = fresh.count(path) != 0;
        // willDisplayCell goes only to cells that are new in this layout.
        if (isNew && delegate)
            delegate->willDisplayCell(*this, cell, path);
        placeCell(cell, path, target, isNew, mapping, animated, kRowAnimationSeconds);
    }

    // Headers are placed after the cells and brought to the front, so they float over the rows
    // scrolling beneath them.
    layoutHeaders();
    if (m_footer_view) {
        bringSubviewToFront(m_footer_view);
    }
    if (m_background_view) {
        // The background is framed at the content offset with the table's size, so it stays fixed
        // on screen while the content scrolls.
        m_background_view->setFrame(Rect(contentOffset(), bounds().size));
        sendSubviewToBack(m_background_view);
    }
    endLayoutPass();
}

std::shared_ptr<View> TableView::makeTitleHeader(const std::string& title)
{
    // A full-width header, sectionHeaderHeight tall, holding a label inset 15 points on each side
    // that resizes with it.
    auto header = View::make(Rect(0, 0, bounds().width(), m_section_header_height));
    header->setBackgroundColor(Color::white(0.97, 1));
    header->setAutoresizingMask(Autoresizing::FlexibleWidth);
    auto label = Label::make(Rect(15, 0, std::max(0.0, bounds().width() - 30), m_section_header_height));
    label->setFont(Font::boldSystemFont(15));
    label->setTextColor(Color::white(0.2, 1));
    label->setText(title);
    label->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    header->addSubview(label);
    return header;
}

void TableView::layoutHeaders()
{
    const double minY = contentOffset().y;
    const double maxY = minY + bounds().height();
    // Headers pin just below the top content inset, not at the raw offset.
    const double pinY = minY + contentInset().top;
    auto delegate = m_delegate.lock();
    auto source = m_data_source.lock();
    std::set<long> shown;
    for (size_t s = 0; s < m_sections.size(); ++s) {
        const Section& section = m_sections[s];
        const long index = static_cast<long>(s);
        if (section.headerHeight <= 0)
            continue;
        // A plain table's header stays at the top while its rows scroll
        // under it, and is pushed away by the next section's header.
        const double y = std::clamp(pinY, section.top, std::max(section.top, section.bottom - section.headerHeight));
        if (!overlaps(y, section.headerHeight, minY, maxY))
            continue;
        shown.insert(index);
        auto header = headerViewForSection(index);
        if (!header) {
            // The header view comes from the delegate first, then from a non-empty title; a
            // section with neither shows nothing, although its space stays reserved.
            header = delegate ? delegate->viewForHeaderInSection(*this, index) : nullptr;
            if (!header && source) {
                if (auto title = source->titleForHeaderInSection(*this, index); title && !title->empty())
                    header = makeTitleHeader(*title);
            }
            if (!header)
                continue;
            m_headers[index] = header;
        }
        // A cached header that is no longer a subview of the table is added back.
        if (header->superview().get() != this)
            addSubview(header);
        header->setFrame(Rect(0, y, bounds().width(), section.headerHeight));
        bringSubviewToFront(header);
    }
    // Headers of sections out of view are removed and forgotten, and they are built again when
    // their section comes back into view.
    for (auto it = m_headers.begin(); it != m_headers.end();) {
        if (shown.count(it->first)) {
            ++it;
            continue;
        }
        it->second->removeFromSuperview();
        it = m_headers.erase(it);
    }
}

// MARK: Selection

void TableView::selectRowAtIndexPath(std::optional<IndexPath> indexPath, bool animated,
                                     TableViewScrollPosition position)
{
    // The old cell is deselected only if it is a different row and still has a visible cell.
    if (m_selected && m_selected != indexPath)
        if (auto old = cellForRowAtIndexPath(*m_selected))
            old->setSelected(false, animated);
    m_selected = indexPath;
    // A null path clears the selection without scrolling.
    if (!indexPath)
        return;
    if (auto cell = cellForRowAtIndexPath(*indexPath))
        cell->setSelected(true, animated);
    if (position != TableViewScrollPosition::None)
        scrollToRowAtIndexPath(*indexPath, position, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath& indexPath, bool animated)
{
    // The stored selection is cleared only if it is this row, but the row's visible cell is
    // deselected either way.
    if (m_selected == indexPath)
        m_selected.reset();
    if (auto cell = cellForRowAtIndexPath(indexPath))
        cell->setSelected(false, animated);
}

void TableView::scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position, bool animated)
{
    const Rect rect = rectForRowAtIndexPath(indexPath);
    const double height = bounds().height();
    Point offset = contentOffset();
    switch (position) {
    // Top and Bottom allow for the content insets, while Middle centers the row. For a row at y
    // 400, 44 tall, in a 300-high view, Middle asks for 422 − 150 = 272, which clampedOffset then
    // keeps in range.
    case TableViewScrollPosition::Top: offset.y = rect.y() - contentInset().top; break;
    case TableViewScrollPosition::Middle: offset.y = rect.midY() - height / 2; break;
    case TableViewScrollPosition::Bottom: offset.y = rect.maxY() - height + contentInset().bottom; break;
    // None scrolls only as far as needed to show the row.
    case TableViewScrollPosition::None: scrollRectToVisible(rect, animated); return;
    }
    setContentOffset(clampedOffset(offset), animated);
}

void TableView::tellSelected(TableViewDelegate& delegate, const IndexPath& indexPath)
{
    delegate.didSelectRowAtIndexPath(*this, indexPath);
}

void TableView::tellDeselected(TableViewDelegate& delegate, const IndexPath& indexPath)
{
    delegate.didDeselectRowAtIndexPath(*this, indexPath);
}

} // namespace kit

#pragma once

#include "kit/ui/CellListView.h"
#include "kit/ui/IndexPath.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/TableViewDataSource.h"
#include "kit/ui/TableViewDelegate.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kit {

enum class TableViewSeparatorStyle { None, SingleLine };
enum class TableViewRowAnimation { Fade, Right, Left, Top, Bottom, None, Middle, Automatic };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };

// A vertical list of rows in sections, in the plain style: section headers
// float at the top while their section is in view. Only the rows in view
// have cells; cells that leave the view are kept by reuse identifier and
// handed out again by dequeueReusableCell.
//
// Updates (insert, delete, reload) are checked against the data source:
// after an update the counts it reports must equal the counts before plus
// the insertions minus the deletions, or an "InternalInconsistencyException"
// is raised, as the table would otherwise show rows that do not exist.
class TableView : public CellListView<TableViewCell, TableViewDataSource, TableViewDelegate> {
public:
    static constexpr double kAutomaticDimension = -1;

    static std::shared_ptr<TableView> make(const Rect& frame = {});
    ~TableView() override;

    double rowHeight() const { return m_row_height; }
    void setRowHeight(double height);
    double estimatedRowHeight() const { return m_estimated_row_height; }
    void setEstimatedRowHeight(double height);
    double sectionHeaderHeight() const { return m_section_header_height; }
    void setSectionHeaderHeight(double height);

    TableViewSeparatorStyle separatorStyle() const { return m_separator_style; }
    void setSeparatorStyle(TableViewSeparatorStyle style);
    const Color& separatorColor() const { return m_separator_color; }
    void setSeparatorColor(const Color& color);
    const EdgeInsets& separatorInset() const { return m_separator_inset; }
    void setSeparatorInset(const EdgeInsets& inset);

    // Fills the visible area behind the rows.
    const std::shared_ptr<View>& backgroundView() const { return m_background_view; }
    void setBackgroundView(std::shared_ptr<View> view);
    // Placed below the last section, full width, at its own height.
    const std::shared_ptr<View>& tableFooterView() const { return m_footer_view; }
    void setTableFooterView(std::shared_ptr<View> view);

    // Cells by reuse identifier: from a factory, a class, or an interface
    // file whose root is a TableViewCell.
    using CellFactory = std::function<std::shared_ptr<TableViewCell>(const std::string& reuseIdentifier)>;
    void registerCellFactory(const std::string& identifier, CellFactory factory);
    template<typename T>
    void registerClass(const std::string& identifier)
    {
        registerCellFactory(identifier, [](const std::string& id) -> std::shared_ptr<TableViewCell> {
            return T::make(TableViewCellStyle::Default, id);
        });
    }
    void registerInterfaceFile(const std::string& fileName, const std::string& identifier);

    // A free cell of the identifier, else a new one if the identifier is
    // registered, else null.
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& identifier);
    // The same, sized for the row; raises when the identifier is unknown.
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& identifier, const IndexPath& indexPath);

    void reloadRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);
    using CellListView::beginUpdates;
    using CellListView::endUpdates;
    void insertRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);
    void insertSections(const std::vector<long>& sections, TableViewRowAnimation animation);
    void deleteSections(const std::vector<long>& sections, TableViewRowAnimation animation);

    // The table's view of the data (as of its last reload or update).
    long numberOfSections();
    long numberOfRowsInSection(long section);
    Rect rectForRowAtIndexPath(const IndexPath& indexPath);
    Rect rectForHeaderInSection(long section);
    std::optional<IndexPath> indexPathForRowAtPoint(const Point& point);
    // Visible rows only; null for a row out of view.
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(const IndexPath& indexPath) const
    {
        return m_cells.cellAt(indexPath);
    }
    std::vector<IndexPath> indexPathsForVisibleRows() const { return m_cells.indexPaths(); }
    std::shared_ptr<View> headerViewForSection(long section) const;

    // Selection in code tells the delegate nothing.
    void selectRowAtIndexPath(std::optional<IndexPath> indexPath, bool animated, TableViewScrollPosition position);
    void deselectRowAtIndexPath(const IndexPath& indexPath, bool animated);
    const std::optional<IndexPath>& indexPathForSelectedRow() const { return m_selected; }
    void scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position, bool animated);

    void layoutSubviews() override;

    static constexpr double kRowAnimationSeconds = 0.3;

protected:
    TableView();

    long sectionCount(TableViewDataSource& source) override;
    long rowCount(TableViewDataSource& source, long section) override;
    std::shared_ptr<TableViewCell> cellFromDataSource(TableViewDataSource& source, const IndexPath& indexPath) override;
    void tellSelected(TableViewDelegate& delegate, const IndexPath& indexPath) override;
    void tellDeselected(TableViewDelegate& delegate, const IndexPath& indexPath) override;
    std::optional<IndexPath> indexPathAtPoint(const Point& point) override { return indexPathForRowAtPoint(point); }
    void loadData(const std::vector<long>& counts) override;
    void applyUpdate(const ListMapping& mapping, const std::vector<long>& newCounts,
                     std::vector<std::shared_ptr<TableViewCell>> leaving) override;
    std::vector<long> currentCounts() const override;
    void dropVisibleContent() override;
    std::optional<Rect> keyItemFrame(const IndexPath& indexPath) override;
    void activateKeyItem(const IndexPath& indexPath) override;

private:
    struct Row {
        double height { 0 };
        bool measured { false };
    };
    struct Section {
        double headerHeight { 0 };
        std::vector<Row> rows;
        double top { 0 };
        std::vector<double> rowTops;
        double bottom { 0 };
    };

    Row initialRow(const IndexPath& indexPath);
    double headerHeightFor(long section);
    std::optional<double> measuredHeight(const IndexPath& indexPath, TableViewCell* cell);
    void recomputeGeometry();
    void layoutContent(const ListMapping* mapping, TableViewRowAnimation animation);
    void dropHeaders();
    void layoutHeaders();
    std::shared_ptr<View> makeTitleHeader(const std::string& title);

    double m_row_height { 44 };
    double m_estimated_row_height { 0 };
    double m_section_header_height { 22 };
    TableViewSeparatorStyle m_separator_style { TableViewSeparatorStyle::SingleLine };
    Color m_separator_color { Color::rgb255(200, 199, 204) };
    EdgeInsets m_separator_inset { 0, 15, 0, 0 };
    std::shared_ptr<View> m_background_view;
    std::shared_ptr<View> m_footer_view;

    std::unordered_map<std::string, CellFactory> m_factories;

    std::vector<Section> m_sections;
    std::map<long, std::shared_ptr<View>> m_headers;

    TableViewRowAnimation m_pending_animation { TableViewRowAnimation::None };
};

} // namespace kit

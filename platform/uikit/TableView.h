// UITableView, its cells and UITableViewController.
//
// reloadData forgets the visible cells (they become reusable under their identifiers), then asks:
// numberOfSections; numberOfRows per section; the header, footer and row heights (the content size
// comes from them); then cellForRow for every row whose rectangle meets the visible bounds, in
// section and row order, synchronously; header views likewise. Scrolling builds the rows that come
// into view, in order. A tap: setHighlighted on touch down; on touch up willSelectRow, the previous
// selection deselected, setSelected(YES), then didSelectRow — also with selection style none; with
// allowsSelection NO nothing is called. selectRow from code calls no delegate method.
//
// Editing: a table in editing mode shows, on each row the data source lets edit, a delete control
// at the left (a red disc with a bar); a tap on it shows the row's delete confirmation button at
// the right (the delegate's title), and a tap on that commits the delete (commitEditingStyle with
// style 1); a tap anywhere else hides the confirmation. Rows the data source lets move show a
// reorder grip at the right: dragging it up or down and letting go moves the row (moveRow) to the
// row under the finger. All of it by touches, as a person presses it with the mouse.
#pragma once

#include <map>
#include <optional>
#include <vector>

#include "platform/uikit/ScrollView.h"
#include "platform/uikit/ViewController.h"

namespace ui {

class Label;
class ImageView;
class TableView;
class TableViewCell;
using TableViewCellRef = std::shared_ptr<TableViewCell>;

struct IndexPath {
    int section = 0, row = 0;
    friend bool operator==(const IndexPath&, const IndexPath&) = default;
    friend auto operator<=>(const IndexPath&, const IndexPath&) = default;
};

struct TableViewDataSource {
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSections(TableView&) { return 1; }
    virtual int numberOfRows(TableView&, int section) = 0;
    virtual TableViewCellRef cellForRow(TableView&, const IndexPath& path) = 0;
    virtual std::optional<std::string> titleForHeader(TableView&, int section) { (void)section; return std::nullopt; }
    virtual bool canEditRow(TableView&, const IndexPath&) { return true; }
    virtual bool canMoveRow(TableView&, const IndexPath&) { return false; }
    virtual void commitEditingStyle(TableView&, int style, const IndexPath& path) { (void)style; (void)path; }
    virtual void moveRow(TableView&, const IndexPath& from, const IndexPath& to) { (void)from; (void)to; }
};

// Optional answers are std::optional: "not answered" falls back to the table's own value.
struct TableViewDelegate : ScrollViewDelegate {
    virtual std::optional<double> heightForRow(TableView&, const IndexPath&) { return std::nullopt; }
    virtual std::optional<double> heightForHeader(TableView&, int section) { (void)section; return std::nullopt; }
    virtual std::optional<double> heightForFooter(TableView&, int section) { (void)section; return std::nullopt; }
    virtual ViewRef viewForHeader(TableView&, int section) { (void)section; return nullptr; }
    // The row to select instead, or nullopt to refuse the selection.
    virtual std::optional<IndexPath> willSelectRow(TableView&, const IndexPath& path) { return path; }
    virtual void didSelectRow(TableView&, const IndexPath&) {}
    virtual void didDeselectRow(TableView&, const IndexPath&) {}
    virtual std::string titleForDeleteConfirmationButton(TableView&, const IndexPath&) { return "Delete"; }
};

class TableViewCell : public View {
public:
    enum class Style : int { Default = 0, Value1 = 1, Value2 = 2, Subtitle = 3 };
    explicit TableViewCell(Style style = Style::Default, std::string reuseIdentifier = {});
    std::string className() const override { return "TableViewCell"; }

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    Style style() const { return style_; }
    const std::shared_ptr<Label>& textLabel();
    const std::shared_ptr<Label>& detailTextLabel();   // null for the default style
    const std::shared_ptr<ImageView>& imageView();
    const ViewRef& contentView() const { return contentView_; }
    ViewRef backgroundView, selectedBackgroundView, accessoryView;
    int selectionStyle = 1;   // 0 none, 1 blue, 2 gray
    int accessoryType = 0;    // 0 none, 1 disclosure, 3 checkmark

    bool isSelected() const { return selected_; }
    bool isHighlighted() const { return highlighted_; }
    bool isEditing() const { return editing_; }
    virtual void setSelected(bool selected, bool animated);
    virtual void setHighlighted(bool highlighted, bool animated);
    virtual void setEditing(bool editing, bool animated);
    virtual void prepareForReuse() {}
    // Set by the table: which editing controls the row shows while editing.
    void setEditingControls(bool deleteControl, bool reorderControl);
    bool showsDeleteControl() const { return editing_ && deleteControl_; }
    bool showsReorderControl() const { return editing_ && reorderControl_; }
    // The delete confirmation button at the right end of the row (shown by the table).
    void showDeleteConfirmation(const std::string& title);
    void hideDeleteConfirmation();
    bool showsDeleteConfirmation() const;
    static constexpr double kDeleteControlWidth = 38, kReorderControlWidth = 40, kConfirmationWidth = 82;
    void layoutSubviews() override;
    void renderContent(cg::Context& ctx) const override;
    std::string displayedText() const override;

private:
    Style style_;
    std::string reuseIdentifier_;
    ViewRef contentView_;
    std::shared_ptr<Label> textLabel_, detailTextLabel_;
    std::shared_ptr<ImageView> imageView_;
    ViewRef deleteControlView_, reorderControlView_;
    std::shared_ptr<Label> confirmation_;
    bool selected_ = false, highlighted_ = false, editing_ = false;
    bool deleteControl_ = false, reorderControl_ = false;
};

class TableView : public ScrollView {
public:
    enum class Style : int { Plain = 0, Grouped = 1 };
    enum class ScrollPosition : int { None = 0, Top = 1, Middle = 2, Bottom = 3 };
    explicit TableView(const cg::Rect& frame = {}, Style style = Style::Plain);
    std::string className() const override { return "TableView"; }
    Style style() const { return style_; }

    std::weak_ptr<TableViewDataSource> dataSource;
    void setDelegate(const std::shared_ptr<TableViewDelegate>& d);
    std::shared_ptr<TableViewDelegate> delegate() const { return delegate_.lock(); }

    void reloadData();
    void reloadSections();
    // Overridable: some pages make their own cells.
    virtual TableViewCellRef dequeueReusableCell(const std::string& identifier);
    TableViewCellRef cellForRow(const IndexPath& path) const;   // visible cell or null
    std::vector<TableViewCellRef> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    cg::Rect rectForRow(const IndexPath& path) const;
    cg::Rect rectForHeader(int section) const;
    std::optional<IndexPath> indexPathForRowAt(cg::Point p) const;   // content coordinates
    int numberOfSections() const { return static_cast<int>(sections_.size()); }
    int numberOfRows(int section) const;

    void selectRow(const IndexPath& path, bool animated, ScrollPosition position);
    void deselectRow(const IndexPath& path, bool animated);
    std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
    void scrollToRow(const IndexPath& path, ScrollPosition position, bool animated);
    bool isEditing() const { return editing_; }
    void setEditing(bool editing, bool animated = false);

    double rowHeight = 44, sectionHeaderHeight = 22, sectionFooterHeight = 22;
    int separatorStyle = 1;   // 0 none, 1 single line
    Color separatorColor = Color::white(0.78);
    EdgeInsets separatorInset{0, 15, 0, 0};
    ViewRef backgroundView;
    void setTableHeaderView(ViewRef v);
    void setTableFooterView(ViewRef v);
    const ViewRef& tableHeaderView() const { return headerView_; }
    const ViewRef& tableFooterView() const { return footerView_; }
    bool allowsSelection = true;

    // User-level (a person's tap on the row, or the harness).
    void userSelectRow(const IndexPath& path);

    void setFrame(const cg::Rect& frame) override;
    void layoutSubviews() override;
    void touchesBegan(const Touches& touches, const Event& event) override;
    void touchesMoved(const Touches& touches, const Event& event) override;
    void touchesEnded(const Touches& touches, const Event& event) override;
    void touchesCancelled(const Touches& touches, const Event& event) override;

protected:
    void offsetChanged() override;

private:
    struct SectionGeometry {
        double top = 0, headerHeight = 0, footerHeight = 0;
        std::vector<double> rowTops, rowHeights;
    };
    void measure();
    void showVisibleRows();
    void fillVisibleRows();
    void recycle(const TableViewCellRef& cell);
    void boundReusable();
    void applyEditingControls(const IndexPath& path, TableViewCell& cell);
    void hideConfirmation();
    // What the touch that began on an editing control does when it ends.
    enum class EditTouch { None, ShowConfirmation, Commit, Dismiss, Reorder };

    Style style_;
    std::weak_ptr<TableViewDelegate> delegate_;
    std::vector<SectionGeometry> sections_;
    std::map<IndexPath, TableViewCellRef> visible_;
    std::map<int, ViewRef> headers_;
    std::map<std::string, std::vector<TableViewCellRef>> reusable_;
    // The most rows the table has shown at once: no fill can take more cells from the pool.
    size_t mostShown_ = 0;
    std::optional<IndexPath> selected_, pressed_;
    std::optional<IndexPath> editRow_, confirming_;
    EditTouch editTouch_ = EditTouch::None;
    ViewRef headerView_, footerView_;
    bool editing_ = false, loaded_ = false;
    // A data source may move or resize the table from inside cellForRow; the rows are then filled
    // once more after the pass in progress instead of inside it, where a row not yet recorded would
    // be built twice and its first cell left behind.
    bool filling_ = false, refill_ = false;
};

// A controller whose view is its table, with itself as data source and delegate.
class TableViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    explicit TableViewController(TableView::Style style = TableView::Style::Plain) : style_(style) {}
    std::string className() const override { return "TableViewController"; }
    void loadView() override;
    std::shared_ptr<TableView> tableView();
    int numberOfRows(TableView&, int) override { return 0; }
    TableViewCellRef cellForRow(TableView&, const IndexPath&) override { return nullptr; }
    void viewWillAppear(bool animated) override;

private:
    TableView::Style style_;
    bool firstAppearance_ = true;
};

}  // namespace ui

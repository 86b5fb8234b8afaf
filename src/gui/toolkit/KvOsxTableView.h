#pragma once

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QSizeF>
#include <QtWidgets/QWidget>

#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "View.h"

class KvOsxTableHeaderView;
class KvTableColumn;
class KvTableRowView;
class KvTableView;

// The inner table of a KvTableView: a view-based table in virtual coordinates (the table may be
// taller than Qt's widget limit). Row heights are summed once per reload; row views with one
// cell view per column exist for the visible rows only and are reused by identifier. Columns sit
// side by side, each `width` + the intercell spacing's width wide, rows are their height + the
// spacing's height high, and a cell is its column and row inset by half the spacing at each
// side. A column whose data source answers an object value instead of a view shows it in a text
// cell that a double click edits. Main thread only.
class KvOsxTableView : public kvp::View<QWidget> {
 public:
  KvOsxTableView(KvTableView& facade, QWidget* parent);
  ~KvOsxTableView() override;

  // Columns and rows follow the new size at once, even before Qt's resize event.
  void setFrame(const QRectF& frame) override;

  void reloadData();
  // Asks the data source again for the cells of these columns in these rows (the visible ones;
  // the others are asked when they show).
  void reloadDataForRowIndexesColumnIndexes(const std::set<int>& rows,
                                            const std::set<int>& columns);
  int numberOfRows() const { return rowCount_; }
  // The height of all rows. The heights of rows below the first screen are asked after the
  // first paint (or as soon as something needs them): this asks the ones still missing.
  double totalHeight() const;
  // The height of all rows as far as asked, the rest counted at the average height so far: what
  // the scroller shows until every height is known.
  double estimatedTotalHeight() const;
  double defaultRowHeight() const { return defaultRowHeight_; }
  void setDefaultRowHeight(double height) { defaultRowHeight_ = height; }
  // The row at a point in table coordinates (y from the first row's top), or -1.
  int rowAtPoint(const QPointF& point) const;
  // The first and one-past-last row intersecting the vertical range.
  std::pair<int, int> rowsInRect(const QRectF& rect) const;
  QRectF rectOfRow(int row) const;

  // ---- Columns -----------------------------------------------------------------------------
  const std::vector<std::unique_ptr<KvTableColumn>>& tableColumns() const { return columns_; }
  KvTableColumn* addTableColumn(std::unique_ptr<KvTableColumn> column);
  void removeTableColumn(const KvTableColumn* column);
  int columnWithIdentifier(const QString& identifier) const;
  int numberOfColumns() const { return int(columns_.size()); }
  // A column's rectangle over all rows in table coordinates, or an empty one.
  QRectF rectOfColumn(int column) const;
  // The column at a point in table coordinates, or -1.
  int columnAtPoint(const QPointF& point) const;
  // Where a cell's view is placed, in table coordinates.
  QRectF frameOfCellAtColumnRow(int column, int row) const;
  void setWidthOfColumn(int column, double width);
  // A column that takes what the others leave keeps this width on a narrower table, which then
  // scrolls sideways.
  void setMinWidthOfColumn(int column, double width);
  // The width of all columns side by side.
  double contentWidth() const;
  QSizeF intercellSpacing() const { return intercellSpacing_; }
  void setIntercellSpacing(const QSizeF& spacing);
  // 0 off, 5 the first column takes what the others leave of the table's width.
  int columnAutoresizingStyle() const { return columnAutoresizingStyle_; }
  void setColumnAutoresizingStyle(int style);
  bool allowsColumnResizing() const { return allowsColumnResizing_; }
  void setAllowsColumnResizing(bool on) { allowsColumnResizing_ = on; }
  // Stored for the owners; columns are not dragged to new places.
  bool allowsColumnReordering() const { return allowsColumnReordering_; }
  void setAllowsColumnReordering(bool on) { allowsColumnReordering_ = on; }
  bool allowsColumnSelection() const { return allowsColumnSelection_; }
  void setAllowsColumnSelection(bool on) { allowsColumnSelection_ = on; }
  KvOsxTableHeaderView* headerView() const;
  void setHeaderView(KvOsxTableHeaderView* header);

  // ---- Scrolling ---------------------------------------------------------------------------
  double scrollOffset() const { return scrollOffset_; }
  void setScrollOffset(double offset);
  double horizontalOffset() const { return horizontalOffset_; }
  void setHorizontalOffset(double offset);
  void scrollRowToVisible(int row);
  // Scrolls the least that shows the rectangle (in table coordinates) on both axes.
  void scrollRectToVisible(const QRectF& rect);

  // ---- Selection ---------------------------------------------------------------------------
  const std::set<int>& selectedRowIndexes() const { return selection_; }
  int selectedRow() const { return selection_.empty() ? -1 : *selection_.begin(); }
  void selectRowIndexes(const std::set<int>& rows, bool extend);
  void deselectAll();
  bool allowsMultipleSelection() const { return allowsMultiple_; }
  void setAllowsMultipleSelection(bool on) { allowsMultiple_ = on; }
  bool allowsEmptySelection() const { return allowsEmpty_; }
  void setAllowsEmptySelection(bool on) { allowsEmpty_ = on; }
  bool drawRightInspectorBorder() const { return drawRightBorder_; }
  void setDrawRightInspectorBorder(bool on);

  // ---- Views -------------------------------------------------------------------------------
  // The cell view of a visible row (null when it is not on screen).
  QWidget* viewAtColumnRow(int column, int row) const;
  QWidget* viewAtRow(int row) const { return viewAtColumnRow(0, row); }
  KvTableRowView* rowViewAtRow(int row) const;
  // A parked cell view with this identifier (its object name), taken out of the reuse pool.
  QWidget* makeViewWithIdentifier(const QString& identifier);
  // A parked row view with this identifier (its object name), taken out of its reuse pool.
  KvTableRowView* makeRowViewWithIdentifier(const QString& identifier);
  int liveRowViewCount() const { return int(visible_.size()); }
  // The controls of a visible row that Tab stops on, column by column and left to right within
  // a cell; empty for a row not on screen.
  QList<QWidget*> keyControlsOfRow(int row) const;
  // The column and row of the visible cell that is or holds `view`, or {-1, -1}.
  std::pair<int, int> cellHoldingView(const QWidget* view) const;

  // Begins editing the text cell of an editable column in a row (scrolled into view first),
  // all text selected when asked; false when that cell is not an editable text cell.
  bool editColumnRow(int column, int row, bool select);

  // Space toggles the preview panel, Delete and Forward Delete ask the delegate to delete.
  void quickLook();
  void deleteBackward();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  // Tab and Shift+Tab from a control in a row: the delegate may give the keys their place (rows
  // it rebuilds meanwhile put other objects under the same views), else the focus chain walks.
  bool focusNextPrevChild(bool next) override;

 private:
  struct LiveRow {
    QPointer<KvTableRowView> rowView;
    std::vector<QPointer<QWidget>> cells;  // one per column
  };
  void tile();
  // Whatever brought the keys into a control of a row (Tab, a click, the program), the user sees
  // where they type: its cell, or the control itself where the cell is wider than the list.
  void revealKeyHolder(QWidget* focus);
  // Tab's way through the visible rows' controls: in row order, right after the list.
  void chainRowControls();
  QList<QWidget*> keyControlsOf(const LiveRow& live) const;
  void park(LiveRow& row);
  void parkCell(QPointer<QWidget>& cell);
  // Hides the parked cells and row views no row took back.
  void hideParkedViews();
  // Shows a cell in a row view, giving it that parent only when it has another one.
  static void adoptCell(QWidget& cell, QWidget* rowView);
  // The data source's view for a cell, or a text cell showing its object value, or null.
  QWidget* makeCell(int column, int row);
  void placeCells(LiveRow& live, double rowHeight);
  void showSelection(LiveRow& live, bool selected);
  void sizeColumnsToFit();
  void sizeChanged();
  void columnsChanged();

  KvTableView& facade_;
  // Asks the data source for heights until the top of `row` (at most the row count) is known,
  // or until the rows known reach below y.
  void extendOffsetsToRow(int row) const;
  void extendOffsetsBelow(double y) const;
  // After the first paint: the heights still missing, then the scroller again.
  void finishPendingHeights();

  // offsets_[i] = top of row i, known for the first rows; once all are known back() is the
  // total height. Filled on demand from const questions, hence mutable.
  mutable std::vector<double> offsets_{0.0};
  int rowCount_ = 0;
  QHash<int, LiveRow> visible_;
  // The controls Tab was last linked through, in their order.
  QList<QPointer<QWidget>> chainedControls_;
  std::vector<QPointer<QWidget>> reusePool_;
  std::vector<QPointer<KvTableRowView>> rowViewPool_;
  std::vector<std::unique_ptr<KvTableColumn>> columns_;
  std::set<int> selection_;
  QPointer<KvOsxTableHeaderView> headerView_;
  QSizeF intercellSpacing_{0, 0};
  double scrollOffset_ = 0;
  double horizontalOffset_ = 0;
  double defaultRowHeight_ = 24;
  int columnAutoresizingStyle_ = 0;
  bool allowsMultiple_ = false;
  bool allowsEmpty_ = true;
  bool allowsColumnResizing_ = true;
  bool allowsColumnReordering_ = true;
  bool allowsColumnSelection_ = false;
  bool drawRightBorder_ = false;
  // The row view whose cells are being made: reuse prefers cells parked in it.
  QPointer<QWidget> fillingRowView_;
  bool parking_ = false;  // a cell is being parked: its edit's end is stored later
  bool tiling_ = false;   // keys moving meanwhile are revealed once the rows stand
};

#pragma once

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <set>
#include <vector>

#include "View.h"

class KvTableRowView;
class KvTableView;

// The inner table of a KvTableView: a view-based list in virtual coordinates (the table may be
// taller than Qt's widget limit). Row heights are summed once per reload; row views with their
// cell views exist for the visible rows only and are reused by identifier. Main thread only.
class KvOsxTableView : public kvp::View<QWidget> {
 public:
  KvOsxTableView(KvTableView& facade, QWidget* parent);
  ~KvOsxTableView() override;

  void reloadData();
  int numberOfRows() const { return int(offsets_.size()) - 1; }
  double totalHeight() const { return offsets_.back(); }
  double defaultRowHeight() const { return defaultRowHeight_; }
  void setDefaultRowHeight(double height) { defaultRowHeight_ = height; }
  // The row at a point in table coordinates (y from the first row's top), or -1.
  int rowAtPoint(const QPointF& point) const;
  // The first and one-past-last row intersecting the vertical range.
  std::pair<int, int> rowsInRect(const QRectF& rect) const;
  QRectF rectOfRow(int row) const;

  double scrollOffset() const { return scrollOffset_; }
  void setScrollOffset(double offset);
  void scrollRowToVisible(int row);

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

  // The cell view of a visible row (null when it is not on screen).
  QWidget* viewAtRow(int row) const;
  KvTableRowView* rowViewAtRow(int row) const;
  // A parked cell view with this identifier (its object name), taken out of the reuse pool.
  QWidget* makeViewWithIdentifier(const QString& identifier);
  int liveRowViewCount() const { return int(visible_.size()); }

  // Space toggles the preview panel, Delete and Forward Delete ask the delegate to delete.
  void quickLook();
  void deleteBackward();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  struct LiveRow {
    QPointer<KvTableRowView> rowView;
    QPointer<QWidget> cell;
  };
  void tile();
  void park(LiveRow& row);

  KvTableView& facade_;
  std::vector<double> offsets_{0.0};  // offsets_[i] = top of row i; back() = total height
  QHash<int, LiveRow> visible_;
  std::vector<QPointer<QWidget>> reusePool_;
  std::vector<QPointer<KvTableRowView>> rowViewPool_;
  std::set<int> selection_;
  double scrollOffset_ = 0;
  double defaultRowHeight_ = 24;
  bool allowsMultiple_ = false;
  bool allowsEmpty_ = true;
  bool drawRightBorder_ = false;
};

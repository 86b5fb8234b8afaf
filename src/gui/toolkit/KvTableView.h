#pragma once

#include <QtCore/QPointer>

#include <memory>
#include <set>

#include "KvOsxScrollView.h"

class KvColor;
class KvOsxScroller;
class KvOsxTableHeaderView;
class KvOsxTableView;
class KvOsxTableViewDelegateProtocol;
class KvTableColumn;
class KvTableViewDataSource;

// The table facade: a scroll view that owns one inner table and forwards its interface, so a
// pane holds one object for the scrolling frame and the table. Two forms: a single-column list
// without header (one "mainColumn" that follows the width, not editable, no column resizing or
// reordering) and a multi-column table with a 16-pt header, intercell spacing (1, 1), a
// horizontal scroller and columns the caller adds at their own widths. No row animations. Data
// source and delegate are not owned.
class KvTableView : public KvOsxScrollView {
 public:
  // The tag of the multi-column form's constructor.
  struct MultiColumn {};

  explicit KvTableView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  KvTableView(MultiColumn, const QRectF& frame, QWidget* parent = nullptr);
  ~KvTableView() override;
  static std::unique_ptr<KvTableView> initForMultiColumnWithFrame(const QRectF& frame);

  KvOsxTableView* osxTableView() const;
  KvOsxTableView* tableViewImplementation() const;
  KvOsxTableHeaderView* headerView() const;
  KvTableViewDataSource* dataSource() const { return dataSource_; }
  void setDataSource(KvTableViewDataSource* source) { dataSource_ = source; }
  KvOsxTableViewDelegateProtocol* kvTableViewDelegate() const { return delegate_; }
  void setKvTableViewDelegate(KvOsxTableViewDelegateProtocol* delegate) { delegate_ = delegate; }

  // The table and header follow at once, even before Qt's resize event.
  void setFrame(const QRectF& frame) override;

  void reloadData();
  void reloadDataForRowIndexesColumnIndexes(const std::set<int>& rows,
                                            const std::set<int>& columns);
  int numberOfRows() const;
  KvTableColumn* addTableColumn(std::unique_ptr<KvTableColumn> column);
  QSizeF intercellSpacing() const;
  void setIntercellSpacing(const QSizeF& spacing);
  // The sum of the row heights the data source answers; 0 when it answers none.
  double neededHeight();
  void setScrollerBackgroundColor(const KvColor& color);
  KvOsxScroller* verticalScroller() const;
  KvOsxScroller* horizontalScroller() const;
  // Same as the inner table: the facade compares equal to its own inner table.
  bool isEqualTo(const QObject* other) const;

  // Room below the last row that the rows scroll through, for a bar laid over the table's foot:
  // the last row can be brought whole into sight above the bar.
  double bottomInset() const { return bottomInset_; }
  void setBottomInset(double inset);

  // Sets both scroll bars from the table's size and offsets.
  void syncScrollBar();

 protected:
  void scrollContentsBy(int dx, int dy) override;
  void resizeEvent(QResizeEvent* event) override;
  // A scroller that comes or goes narrows or widens the viewport: the table follows it.
  bool viewportEvent(QEvent* event) override;

 private:
  void standardOSXInit();
  // Sets the table's frame from the viewport and puts the header above it.
  void placeTableAndHeader();

  QPointer<KvOsxTableView> table_;
  QPointer<KvOsxTableHeaderView> header_;
  KvTableViewDataSource* dataSource_ = nullptr;
  KvOsxTableViewDelegateProtocol* delegate_ = nullptr;
  double bottomInset_ = 0;
  bool placing_ = false;  // a viewport resize while placing is the placing's own
};

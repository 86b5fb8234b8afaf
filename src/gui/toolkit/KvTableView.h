#pragma once

#include <QtCore/QPointer>

#include <set>

#include "KvOsxScrollView.h"

class KvColor;
class KvOsxScroller;
class KvOsxTableView;
class KvOsxTableViewDelegateProtocol;
class KvTableViewDataSource;

// The table facade: a scroll view that owns one inner table and forwards its interface, so a
// pane holds one object for the scrolling frame and the list. Single column, no header, no row
// animations. Data source and delegate are not owned.
class KvTableView : public KvOsxScrollView {
 public:
  explicit KvTableView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvTableView() override;

  KvOsxTableView* osxTableView() const { return table_; }
  KvTableViewDataSource* dataSource() const { return dataSource_; }
  void setDataSource(KvTableViewDataSource* source) { dataSource_ = source; }
  KvOsxTableViewDelegateProtocol* kvTableViewDelegate() const { return delegate_; }
  void setKvTableViewDelegate(KvOsxTableViewDelegateProtocol* delegate) { delegate_ = delegate; }

  void reloadData();
  int numberOfRows() const;
  // The sum of the row heights the data source answers; 0 when it answers none.
  double neededHeight();
  void setScrollerBackgroundColor(const KvColor& color);
  KvOsxScroller* verticalScroller() const;
  // Same as the inner table: the facade compares equal to its own inner table.
  bool isEqualTo(const QObject* other) const { return other == this || other == table_; }

  void syncScrollBar();

 protected:
  void scrollContentsBy(int dx, int dy) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QPointer<KvOsxTableView> table_;
  KvTableViewDataSource* dataSource_ = nullptr;
  KvOsxTableViewDelegateProtocol* delegate_ = nullptr;
};

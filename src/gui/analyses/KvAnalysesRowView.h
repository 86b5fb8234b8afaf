#pragma once

#include "KvTableRowView.h"

// The row view of the analyses list: draws the selection as a gradient between the theme's
// analyses selection colours with a darker line at each edge, tells its cell the row's background
// style, and keeps every view but the three analyses cells out. Main thread only.
class KvAnalysesRowView : public KvTableRowView {
 public:
  explicit KvAnalysesRowView(QWidget* parent = nullptr);

  void setSelected(bool selected) override;
  void drawSelectionInRect(QPainter& painter, const QRectF& dirty) override;
  // Adds only a chart, report or folder cell; false (nothing added) for any other view or none.
  bool addSubview(QWidget* view);

 protected:
  void childEvent(QChildEvent* event) override;
};

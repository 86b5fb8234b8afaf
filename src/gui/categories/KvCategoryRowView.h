#pragma once

#include "KvTableRowView.h"

// The row view of the category tree: draws the selection as a gradient with two edge lines,
// tells its cell the row's background style, and keeps every view but category cells out.
class KvCategoryRowView : public KvTableRowView {
 public:
  explicit KvCategoryRowView(QWidget* parent = nullptr);

  void setSelected(bool selected) override;
  void drawSelectionInRect(QPainter& painter, const QRectF& dirty) override;
  // Adds only a KvCategoryCellView; false (nothing added) for any other view.
  bool addSubview(QWidget* view);

 protected:
  void childEvent(QChildEvent* event) override;
};

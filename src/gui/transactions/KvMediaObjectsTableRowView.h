#pragma once

#include "KvTableRowView.h"

// The row background of the attachments table: clear, so the panel shows through; the
// selection is drawn as in every table and cells hear of it.
class KvMediaObjectsTableRowView : public KvTableRowView {
 public:
  explicit KvMediaObjectsTableRowView(QWidget* parent = nullptr);
  void setSelected(bool selected) override;
  void drawBackgroundInRect(QPainter& painter, const QRectF& dirty) override;
};

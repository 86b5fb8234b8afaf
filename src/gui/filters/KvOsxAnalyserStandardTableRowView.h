#pragma once

#include "KvTableRowView.h"

// The row of the settings popovers' tables: its own background colour when one is set, nothing
// otherwise, and never a selection.
class KvOsxAnalyserStandardTableRowView : public KvTableRowView {
 public:
  explicit KvOsxAnalyserStandardTableRowView(const QRectF& frame = QRectF(0, 0, 100, 22),
                                             QWidget* parent = nullptr);

  const std::optional<KvColor>& backgroundColorKavaro() const { return backgroundColorKavaro_; }
  // Redraws only for a colour other than the current one.
  void setBackgroundColorKavaro(const std::optional<KvColor>& color);

  // Rows of these tables are never selected.
  void setSelected(bool /*selected*/) override {}
  void drawBackgroundInRect(QPainter& painter, const QRectF& dirty) override;
  void drawSelectionInRect(QPainter& painter, const QRectF& dirty) override;

 private:
  std::optional<KvColor> backgroundColorKavaro_;
};

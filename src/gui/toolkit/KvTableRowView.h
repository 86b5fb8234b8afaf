#pragma once

#include <QtWidgets/QWidget>

#include <optional>

#include "KvColor.h"
#include "View.h"

// The view of one table row: holds the row's cell view, fills its background and draws the
// selection while selected. Flipped.
class KvTableRowView : public kvp::View<QWidget> {
 public:
  explicit KvTableRowView(QWidget* parent = nullptr);

  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected);
  const std::optional<KvColor>& backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(const std::optional<KvColor>& color);
  // Dark while selected (cells draw light text on it), light otherwise.
  bool interiorBackgroundStyleIsDark() const { return selected_; }

  virtual void drawBackgroundInRect(QPainter& painter, const QRectF& dirty);
  // Fills with KvSelectionColors::tableSelection(), on which the cells' light texts read.
  virtual void drawSelectionInRect(QPainter& painter, const QRectF& dirty);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<KvColor> backgroundColor_;
  bool selected_ = false;
};

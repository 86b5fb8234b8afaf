#pragma once

#include "KvView.h"

// The 18-point strip at the top of a property list with the list's title; the title hides in
// edit mode, when the new-entry row takes the strip. Main thread only.
class KvOsxParameterListHeaderView : public KvView {
 public:
  explicit KvOsxParameterListHeaderView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

  const QString& title() const { return title_; }
  void setTitle(const QString& title);
  bool drawTitle() const { return drawTitle_; }
  void setDrawTitle(bool on);
  // Where the title is drawn (flipped coordinates); empty when nothing is drawn.
  QRectF titleRect() const;

 protected:
  void drawRect(QPainter& painter, const QRectF& dirty) override;

 private:
  QFont font() const;
  QString title_;
  bool drawTitle_ = true;
};

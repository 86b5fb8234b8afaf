#pragma once

#include <QtWidgets/QAbstractScrollArea>

#include "View.h"

// A scroll area that can hand wheel events on to its parent instead of scrolling itself.
class KvOsxScrollView : public kvp::View<QAbstractScrollArea> {
 public:
  explicit KvOsxScrollView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

  bool shouldForwardScrollingEvents() const { return forward_; }
  void setShouldForwardScrollingEvents(bool on) { forward_ = on; }

 protected:
  void wheelEvent(QWheelEvent* event) override;

 private:
  bool forward_ = false;
  double wheelCarried_ = 0;  // the part of a point the wheel has not scrolled yet
};

#pragma once

#include "View.h"

#include <QtWidgets/QWidget>

// The box that shows how many wrong PIN entries a card still allows: blue from 3 on, orange at
// 2, red at 1 and 0, warning signs at 1 and 2; a negative count is one the card did not give and
// shows as "?". An unflipped view (y up). Main thread only.
class KvOsxSmartCardFBZView : public kvp::View<QWidget> {
 public:
  explicit KvOsxSmartCardFBZView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvOsxSmartCardFBZView() override;

  bool isFlipped() const override { return false; }
  qint64 fbz_count() const { return fbzCount_; }
  // Redraws when the count changes.
  void setFbz_count(qint64 count);
  // The colour the count is drawn in: the blue, orange or red.
  static QColor colorForCount(qint64 count);
  // The count as drawn: the number, or "?" for a negative one.
  static QString textForCount(qint64 count);
  // Whether the warning signs are drawn for the count.
  static bool showsWarningSigns(qint64 count) { return count == 1 || count == 2; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qint64 fbzCount_ = 0;
};

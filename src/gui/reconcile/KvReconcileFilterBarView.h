#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QPointer>

#include "KvView.h"

class KvButton;
class KvLabel;
class KvSortButton;

// The bar above the reconciliation's entry list: the date-sort button, the listed period and
// the search button, over a hairline at its bottom edge. Main thread only.
class KvReconcileFilterBarView : public KvView {
 public:
  explicit KvReconcileFilterBarView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvReconcileFilterBarView() override;

  KvSortButton* sortButton() const;
  KvButton* searchButton() const;
  KvLabel* timePeriodControlLabel() const;
  // With both dates: shows the period; otherwise "no period" (mode 0, no dates).
  void setTimePeriodWithStartDateAndEndDate(qint64 mode, const QDateTime& start,
                                            const QDateTime& end);
  qint64 periodType() const { return periodType_; }
  std::optional<double> neededHeight() const override { return 24; }
  void layoutSubviews() override;

 protected:
  void drawRect(QPainter& painter, const QRectF& dirty) override;

 private:
  QPointer<KvSortButton> sortButton_;
  QPointer<KvLabel> timePeriodControlLabel_;
  QPointer<KvButton> searchButton_;
  qint64 periodType_ = 0;
  QDateTime startDate_;
  QDateTime endDate_;
};

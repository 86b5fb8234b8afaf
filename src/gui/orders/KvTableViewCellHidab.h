#pragma once

#include "KvHeldOrderCell.h"

// The row of a standing order held at the bank (domestic or SEPA): purpose, recipient with
// account and the execution rule with its first and last day in three lines, the amount at the
// right. Main thread only.
class KvTableViewCellHidab : public KvHeldOrderCell {
 public:
  explicit KvTableViewCellHidab(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvTableViewCellHidab() override;

  void setHidabObj(const std::shared_ptr<const KvHBCI_ResultObject_HIDAB>& order) {
    setOrder(order);
  }
  void setHicdbObj(const std::shared_ptr<const KvHBCISegmentHICDB>& order) { setOrder(order); }
  KvLabel* timePeriodLabel() const;
  void layoutSubviews() override;

 protected:
  KvLabel* thirdLabel() const override;
  void updateKindFields() override;

 private:
  QPointer<KvLabel> timePeriodLabel_;
};

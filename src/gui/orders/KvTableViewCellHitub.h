#pragma once

#include "KvHeldOrderCell.h"

// The row of a scheduled transfer held at the bank (domestic or SEPA): the execution day in a
// column of its own, purpose and recipient with account in two lines, the amount at the right.
// Main thread only.
class KvTableViewCellHitub : public KvHeldOrderCell {
 public:
  explicit KvTableViewCellHitub(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvTableViewCellHitub() override;

  void setHitubObj(const std::shared_ptr<const KvHBCI_ResultObject_HITUB>& order) {
    setOrder(order);
  }
  void setHicsbObj(const std::shared_ptr<const KvHBCISegmentHICSB>& order) { setOrder(order); }
  KvLabel* dateLabel() const;
  void layoutSubviews() override;

 protected:
  KvLabel* thirdLabel() const override;
  void updateKindFields() override;

 private:
  QPointer<KvLabel> dateLabel_;
};

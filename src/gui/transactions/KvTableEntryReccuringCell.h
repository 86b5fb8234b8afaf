#pragma once

#include "KvTableEntryIconCell.h"

// The recurring column: the recurring symbol when a transaction belongs to a recurring rule.
class KvTableEntryReccuringCell : public KvTableEntryIconCell {
 public:
  explicit KvTableEntryReccuringCell(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

  void updateDataFromEntry() override;
  void updateEntriesKeyPath(const QList<KvCDBasisEntry*>& entries, const QString& keyPath) override;

 protected:
  bool hasButton() const override { return false; }
  void selectionStyleChanged() override { updateDataFromEntry(); }
};

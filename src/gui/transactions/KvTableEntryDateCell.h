#pragma once

#include "KvTableBasisEntryCell.h"

class KvTextField;

// The date column: a transaction's date in the standard date format ("?" without one); split
// and remainder rows show nothing. The typed text goes to the manager whenever editing ends,
// which reads it as the date; a text it cannot read brings the stored date back.
class KvTableEntryDateCell : public KvTableBasisEntryCell {
 public:
  explicit KvTableEntryDateCell(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

  // Null while the cell shows no transaction.
  KvTextField* dateTextField() const { return field_; }
  void updateDataFromEntry() override;
  void updateDataFromSplitRemainderObject() override { updateDataFromEntry(); }
  void updateEntriesKeyPath(const QList<KvCDBasisEntry*>& entries, const QString& keyPath) override;
  void changeDate(KvTextField& sender);

 private:
  KvTextField* field_ = nullptr;
};

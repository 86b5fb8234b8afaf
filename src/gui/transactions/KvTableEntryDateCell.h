#pragma once

#include "KvTableBasisEntryCell.h"

class KvCDEntry;
class KvTextField;

// The date column: a transaction's date in the standard date format ("?" without one); split
// and remainder rows show nothing. Typed text is read by KvCDateFormatter::dateFromTypedText and
// goes to the manager whenever editing ends; text that holds no date is kept, marked, with the
// reason, until it is corrected or Escape brings the stored date back.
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
  KvCDEntry* shownEntry_ = nullptr;  // the entry the field's text belongs to (not owned)
};

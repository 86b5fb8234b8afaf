#pragma once

#include "KvTableBasisEntryCell.h"

class KvCheckbox;

// The active column: a check box holding whether a transaction counts; splits and remainders
// show nothing.
class KvTableEntryActiveCell : public KvTableBasisEntryCell {
 public:
  explicit KvTableEntryActiveCell(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

  KvCheckbox* checkbox() const { return checkbox_; }
  void updateDataFromEntry() override;
  void updateDataFromSplitRemainderObject() override { updateDataFromEntry(); }
  void updateEntriesKeyPath(const QList<KvCDBasisEntry*>& entries, const QString& keyPath) override;
  void changeActiveState(bool active);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placeCheckbox();
  KvCheckbox* checkbox_ = nullptr;
};

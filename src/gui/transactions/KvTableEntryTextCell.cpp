#include "KvTableEntryTextCell.h"

#include "KvEntryTakeIn.h"
#include "KvTextField.h"

KvTableEntryTextCell::KvTableEntryTextCell(const QRectF& frame, QWidget* parent)
    : KvTableBasisEntryCell(frame, parent) {
  field_ = new KvTextField(bounds(), this);
  field_->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  field_->setControlType(2);
  field_->setVerticalTextAlignment(1);  // rows are 22 points high: the line sits in the middle
  field_->setDelegate(this);
  field_->setTargetAction(this, [this](KvTextField& sender) { changeAction(sender); });
  field_->show();
}

void KvTableEntryTextCell::updateDataFromEntry() {
  textChanged_ = false;
  setShowSplitLine(false);
  // Text refused for the row shown so far is not typed for the one shown now.
  if (entry() != shownEntry_) field_->discardRefusedText();
  shownEntry_ = entry();
  field_->setText(entry() ? entryText() : QString());
  textShown();
}

void KvTableEntryTextCell::updateDataFromSplitRemainderObject() {
  textChanged_ = false;
  field_->discardRefusedText();
  shownEntry_ = nullptr;
  setShowSplitLine(splitRemainderObject() != nullptr);
  field_->setText(splitRemainderObject() ? remainderText() : QString());
  textShown();
}

void KvTableEntryTextCell::updateEntriesKeyPath(const QList<KvCDBasisEntry*>& entries,
                                                const QString& keyPath) {
  if (changesConcernEntry(entries, keyPath, refreshKey())) updateDataFromEntry();
  KvTableBasisEntryCell::updateEntriesKeyPath(entries, keyPath);
}

bool KvTableEntryTextCell::canTakeInWithoutAsking() const {
  return !KvEntryTakeIn::belongsToRecurringRule(entry());
}

void KvTableEntryTextCell::controlTextDidChange(KvTextField& field) {
  if (&field == field_) textChanged_ = true;
}

void KvTableEntryTextCell::changeAction(KvTextField& sender) {
  if (&sender != field_ || !entry() || !transactionsManager() || !textChanged_) return;
  if (sender.isTakingInPendingEdit()) {
    // A save on its own while the user types on: what reads is stored unless storing it asks a
    // question, the field is left as typed, and the text stays changed for the end of the edit,
    // which stores it again and shows the stored value.
    if (canTakeInWithoutAsking()) commitText(field_->text());
    return;
  }
  const bool done = commitText(field_->text());
  textChanged_ = false;
  if (!done || refreshAfterCommit()) updateDataFromEntry();
}

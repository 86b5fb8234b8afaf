#include "KvTableEntryDateCell.h"

#include "BreloraStats.h"
#include "KvCDEntry.h"
#include "KvCDateFormatter.h"
#include "KvCTransactionsManager.h"
#include "KvTextField.h"

KvTableEntryDateCell::KvTableEntryDateCell(const QRectF& frame, QWidget* parent)
    : KvTableBasisEntryCell(frame, parent) {}

void KvTableEntryDateCell::updateDataFromEntry() {
  setShowSplitLine(false);
  KvCDEntry* entry = transaction();
  if (!entry) {
    if (field_) {
      field_->hide();
      field_->deleteLater();
      field_ = nullptr;
    }
    return;
  }
  if (!field_) {
    field_ = new KvTextField(bounds(), this);
    field_->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
    field_->setControlType(2);
    field_->setVerticalTextAlignment(1);
    field_->setTargetAction(this, [this](KvTextField& sender) { changeDate(sender); });
    field_->show();
  }
  const QDateTime date = entry->date();
  const QString text =
      date.isValid() ? KvCDateFormatter::standardDateFormatter()->stringFromDate(date) : QString();
  field_->setText(text.isEmpty() ? QStringLiteral("?") : text);
}

// The date kind refreshes on its own key only: the remainder handling of the other kinds does
// not concern it, as remainder rows show no date.
void KvTableEntryDateCell::updateEntriesKeyPath(const QList<KvCDBasisEntry*>& entries,
                                                const QString& keyPath) {
  if (changesConcernEntry(entries, keyPath, QStringLiteral("date"))) updateDataFromEntry();
}

void KvTableEntryDateCell::changeDate(KvTextField& sender) {
  KvCDEntry* entry = transaction();
  if (&sender != field_ || !entry || !transactionsManager()) return;
  BreloraStats::sharedStats().incrementCounterForStatsKey(QStringLiteral("change_date_cell"));
  // A save on its own stores a date it can read and leaves the typing alone: the end of the edit
  // shows the stored date.
  if (!transactionsManager()->changeDateToStringValueForTransaction(field_->text(), entry) &&
      !sender.isTakingInPendingEdit())
    updateDataFromEntry();
}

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
    shownEntry_ = nullptr;
    return;
  }
  if (!field_) {
    field_ = new KvTextField(bounds(), this);
    field_->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
    field_->setControlType(2);
    field_->setVerticalTextAlignment(1);
    field_->setTargetAction(this, [this](KvTextField& sender) { changeDate(sender); });
    // Read as every date field reads; text that holds no date stays, marked, with the reason,
    // until the user corrects it or presses Escape.
    field_->setTextReader(
        [](const QString& text) { return KvCDateFormatter::dateFromTypedText(text).isValid(); },
        KvTextField::TextKind::Date);
    field_->show();
  }
  // Text refused for the entry shown before is not typed for this one.
  if (entry != shownEntry_) field_->discardRefusedText();
  shownEntry_ = entry;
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
  // The field hands on only text the date reader reads. A save on its own stores it and leaves
  // the typing alone: the end of the edit shows the stored date.
  if (!transactionsManager()->changeDateToStringValueForTransaction(field_->text(), entry) &&
      !sender.isTakingInPendingEdit())
    updateDataFromEntry();
}

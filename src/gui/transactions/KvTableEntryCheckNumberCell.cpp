/*
 * Supplies the check number to the shared text cell and stores an edited one through the manager,
 * by separate calls for transactions and splits.
 */
#include "KvTableEntryCheckNumberCell.h"

#include "BreloraStats.h"
#include "KvCDEntry.h"
#include "KvCDSplitEntry.h"
#include "KvCTransactionsManager.h"
#include "KvEntryPaneTexts.h"
#include "KvTextField.h"

KvTableEntryCheckNumberCell::KvTableEntryCheckNumberCell(const QRectF& frame, QWidget* parent)
    : KvTableEntryTextCell(frame, parent) {}

// Uses the entry unchecked, so one must be shown.
QString KvTableEntryCheckNumberCell::entryText() const { return entry()->check_number(); }

QString KvTableEntryCheckNumberCell::remainderText() const { return QString(); }

// The manager's result is passed on. Without a transaction or split nothing is stored and the
// commit counts as done.
bool KvTableEntryCheckNumberCell::commitText(const QString& text) {
  BreloraStats::sharedStats().incrementCounterForStatsKey(
      QStringLiteral("check_number_change_cell"));
  if (KvCDEntry* entry = transaction())
    return transactionsManager()->changeCheckNumberForTransaction(text, entry);
  if (auto* split = dynamic_cast<KvCDSplitEntry*>(entry()))
    return transactionsManager()->changeCheckNumberForSplit(text, split);
  return true;
}

/*
 * Supplies the title's part of the text cell: placeholder, shown text, remainder caption and the
 * write to the manager.
 */
#include "KvTableEntryTitleCell.h"

#include "BreloraStats.h"
#include "KvCDEntry.h"
#include "KvCDSplitEntry.h"
#include "KvCTransactionsManager.h"
#include "KvEntryPaneTexts.h"
#include "KvTextField.h"

KvTableEntryTitleCell::KvTableEntryTitleCell(const QRectF& frame, QWidget* parent)
    : KvTableEntryTextCell(frame, parent) {
  field_->setPlaceholder(KvEntryPaneTexts::core("_NO_TITLE"));
}

// The base class asks for this only while entry() is set.
QString KvTableEntryTitleCell::entryText() const { return entry()->title(); }

QString KvTableEntryTitleCell::remainderText() const {
  return KvEntryPaneTexts::core("_SPLIT_REMAINING_AMOUNT");
}

// changeAction has already checked entry and manager. An entry that is neither transaction nor
// split writes nothing and returns true, so it does not count as refused.
bool KvTableEntryTitleCell::commitText(const QString& text) {
  BreloraStats::sharedStats().incrementCounterForStatsKey(QStringLiteral("change_title_cell"));
  if (KvCDEntry* entry = transaction())
    return transactionsManager()->setTitleRespectingRecurringRuleForTransaction(text, entry);
  if (auto* split = dynamic_cast<KvCDSplitEntry*>(entry()))
    return transactionsManager()->setTitleRespectingRecurringRuleForSplit(text, split);
  return true;
}

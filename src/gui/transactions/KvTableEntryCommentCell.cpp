/*
 * Supplies the comment text to the shared text cell and stores an edited one through the manager's
 * calls that respect a recurring rule.
 */
#include "KvTableEntryCommentCell.h"

#include "BreloraStats.h"
#include "KvCDEntry.h"
#include "KvCDSplitEntry.h"
#include "KvCTransactionsManager.h"
#include "KvEntryPaneTexts.h"
#include "KvTextField.h"

KvTableEntryCommentCell::KvTableEntryCommentCell(const QRectF& frame, QWidget* parent)
    : KvTableEntryTextCell(frame, parent) {}

// Uses the entry unchecked, so one must be shown.
QString KvTableEntryCommentCell::entryText() const { return entry()->comment(); }

QString KvTableEntryCommentCell::remainderText() const { return QString(); }

// Tries the transaction first, then the split, and returns the manager's answer. With neither
// shown it returns true and stores nothing.
bool KvTableEntryCommentCell::commitText(const QString& text) {
  BreloraStats::sharedStats().incrementCounterForStatsKey(
      QStringLiteral("change_entry_comment_cell"));
  if (KvCDEntry* entry = transaction())
    return transactionsManager()->changeCommentRespectingRecurringRuleForTransaction(text, entry);
  if (auto* split = dynamic_cast<KvCDSplitEntry*>(entry()))
    return transactionsManager()->changeCommentRespectingRecurringRuleForSplit(text, split);
  return true;
}

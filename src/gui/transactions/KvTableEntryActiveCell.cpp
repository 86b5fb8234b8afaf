/*
 * Mirrors a transaction's active flag in a check box and sends clicks on it to the transactions
 * manager. A refresh builds or removes the box to suit the shown row and copies the flag into it,
 * while a click runs changeActiveState, which reads the flag again if the manager refuses.
 */
#include "KvTableEntryActiveCell.h"

#include <cmath>

#include "BreloraStats.h"
#include "KvCDEntry.h"
#include "KvCTransactionsManager.h"
#include "KvCheckbox.h"

KvTableEntryActiveCell::KvTableEntryActiveCell(const QRectF& frame, QWidget* parent)
    : KvTableBasisEntryCell(frame, parent) {}

void KvTableEntryActiveCell::updateDataFromEntry() {
  setShowSplitLine(false);
  const KvCDEntry* entry = transaction();
  if (!entry) {
    if (checkbox_) {
      checkbox_->hide();
      // A refresh can run inside the box's own click action, so deletion waits for the event loop,
      // while the pointer is cleared at once.
      checkbox_->deleteLater();
      checkbox_ = nullptr;
    }
    return;
  }
  if (!checkbox_) {
    checkbox_ = new KvCheckbox(QRectF(0, 0, 18, 18), this);
    checkbox_->setTargetAction(this, [this](KvCheckbox& box) { changeActiveState(box.isON()); });
    checkbox_->show();
    placeCheckbox();
  }
  checkbox_->setIsON(entry->is_active());
}

void KvTableEntryActiveCell::placeCheckbox() {
  if (!checkbox_) return;
  const QRectF b = bounds();
  // Rounding keeps the box on a whole offset: a height of 25 gives (25 - 18) / 2 = 3.5, hence 4.
  checkbox_->setFrame(QRectF(b.x(), b.y() + std::round((b.height() - 18) / 2), 18, 18));
}

void KvTableEntryActiveCell::resizeEvent(QResizeEvent* event) {
  KvTableBasisEntryCell::resizeEvent(event);
  placeCheckbox();
}

// The active state changes the day balances: the amount callback brings it.
void KvTableEntryActiveCell::updateEntriesKeyPath(const QList<KvCDBasisEntry*>& entries,
                                                  const QString& keyPath) {
  if (changesConcernEntry(entries, keyPath, QStringLiteral("amount"))) updateDataFromEntry();
  KvTableBasisEntryCell::updateEntriesKeyPath(entries, keyPath);
}

void KvTableEntryActiveCell::changeActiveState(bool active) {
  KvCDEntry* entry = transaction();
  if (!entry || !transactionsManager()) return;
  BreloraStats::sharedStats().incrementCounterForStatsKey(
      QStringLiteral("change_active_state_cell"));
  // The box already shows the clicked state, so a refused change has to be read back from the
  // entry.
  if (!transactionsManager()->changeActiveStateToForTransaction(active, entry))
    updateDataFromEntry();
}

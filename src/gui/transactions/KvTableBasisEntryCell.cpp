/*
 * Holds what the list cells have in common: the shown object, the registration with the manager
 * and the split line. Setters and manager callbacks decide whether the cell is concerned and then
 * call updateDataFromEntry or updateDataFromSplitRemainderObject, which are empty here and are
 * overridden to fill the cell. Remainders are cached, so callbacks about amounts or new splits
 * reset the object before that call.
 */
#include "KvTableBasisEntryCell.h"

#include <QtCore/QEvent>

#include "KvCDEntry.h"
#include "KvCDSplitEntry.h"
#include "KvCTransactionsManager.h"
#include "KvColor.h"
#include "KvSplitRemainderDummyObject.h"
#include "KvTableRowView.h"

KvTableBasisEntryCell::KvTableBasisEntryCell(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {}

KvTableBasisEntryCell::~KvTableBasisEntryCell() {
  if (manager_) manager_->removeTransactionsGuiController(this);
}

KvCDEntry* KvTableBasisEntryCell::transaction() const { return dynamic_cast<KvCDEntry*>(entry_); }

void KvTableBasisEntryCell::setEntry(KvCDBasisEntry* entry) {
  // Only a real entry pushes out the remainder. Passing null clears the entry alone, so a caller
  // can set both properties in either order, one of them null, without losing the other.
  if (entry) remainder_.reset();
  if (entry == entry_) return;
  entry_ = entry;
  updateDataFromEntry();
}

void KvTableBasisEntryCell::setSplitRemainderObject(
    std::shared_ptr<KvSplitRemainderDummyObject> remainder) {
  // The counterpart of setEntry: a real remainder replaces the entry, null leaves it alone. The
  // entry goes before the update call, so an override already sees the final state.
  if (remainder) entry_ = nullptr;
  if (remainder == remainder_) return;
  remainder_ = std::move(remainder);
  updateDataFromSplitRemainderObject();
}

// Moves the registration without refreshing the cell; the content follows from setEntry or
// setSplitRemainderObject.
void KvTableBasisEntryCell::setTransactionsManager(KvCTransactionsManager* manager) {
  if (manager == manager_) return;
  if (manager_) manager_->removeTransactionsGuiController(this);
  manager_ = manager;
  if (manager_) manager_->addTransactionsGuiController(this);
}

// Clears the fields directly instead of using the setters, so no update call runs for a cell that
// is being taken back.
void KvTableBasisEntryCell::removeFromSuperview() {
  if (manager_) manager_->removeTransactionsGuiController(this);
  manager_ = nullptr;
  entry_ = nullptr;
  remainder_.reset();
}

bool KvTableBasisEntryCell::event(QEvent* event) {
  // The table parks a cell it takes back under the table itself, outside every row view.
  if (event->type() == QEvent::ParentChange && !dynamic_cast<KvTableRowView*>(parentWidget()) &&
      (manager_ || entry_ || remainder_))
    removeFromSuperview();
  return KvView::event(event);
}

void KvTableBasisEntryCell::setVisible(bool visible) {
  // Showing the cell again does not bring its objects back; they have to be set anew.
  if (!visible && (manager_ || entry_ || remainder_)) removeFromSuperview();
  KvView::setVisible(visible);
}

void KvTableBasisEntryCell::setShowSplitLine(bool show) {
  if (!show) {
    if (splitLine_) {
      splitLine_->hide();
      splitLine_->deleteLater();
    }
    // The pointer is cleared at once although the view is destroyed later, so a following call
    // with true builds a new line.
    splitLine_ = nullptr;
    return;
  }
  if (splitLine_) return;
  // Along the upper edge: the cells are drawn flipped, so the top is y 0.
  splitLine_ = new KvView(QRectF(0, 0, bounds().width(), 1), this);
  splitLine_->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewMaxYMargin);
  splitLine_->setBackgroundColor(KvColor::kavaroTransactionListDisabledFontColor());
  splitLine_->show();
}

void KvTableBasisEntryCell::setBackgroundStyle(int style) {
  if (style == backgroundStyle_) return;
  backgroundStyle_ = style;
  selectionStyleChanged();
}

// With the key "amount", a key path of "amount" or an empty one passes and any other is turned
// down before the list is searched.
bool KvTableBasisEntryCell::changesConcernEntry(const QList<KvCDBasisEntry*>& entries,
                                                const QString& keyPath, const QString& key) const {
  if (!entry_ || (!keyPath.isEmpty() && keyPath != key)) return false;
  return entries.contains(entry_);
}

bool KvTableBasisEntryCell::splitConcernsEntry(const KvCDSplitEntry* split) const {
  if (!split || !entry_) return false;
  // A cell showing one split therefore ignores the other splits of the same transaction, while a
  // cell showing the transaction reacts to all of them.
  return split == entry_ || split->entry() == entry_;
}

void KvTableBasisEntryCell::updateEntriesKeyPath(const QList<KvCDBasisEntry*>& entries,
                                                 const QString& keyPath) {
  if (!remainder_ || (!keyPath.isEmpty() && keyPath != QStringLiteral("amount"))) return;
  KvCDEntry* represented = remainder_->representedEntry();
  for (const KvCDBasisEntry* object : entries) {
    const auto* split = dynamic_cast<const KvCDSplitEntry*>(object);
    // A changed split counts through its transaction, since its amount alters what is left over.
    if (object == represented || (split && split->entry() == represented)) {
      remainder_->reset();
      updateDataFromSplitRemainderObject();
      return;
    }
  }
}

void KvTableBasisEntryCell::updateTransactionList() {
  if (entry_)
    updateDataFromEntry();
  else if (remainder_)
    updateDataFromSplitRemainderObject();
}

void KvTableBasisEntryCell::transactionsManagerWillDeallocate(KvCTransactionsManager* manager) {
  // Goes through the virtual setter, so an override also learns that the manager is leaving, and
  // the cell unregisters while the manager can still be called.
  if (manager == manager_) setTransactionsManager(nullptr);
}

void KvTableBasisEntryCell::splitAdded(KvCDSplitEntry* split) {
  if (splitConcernsEntry(split)) updateDataFromEntry();
  // The split is not compared here: any new split resets the remainder.
  if (remainder_) {
    remainder_->reset();
    updateDataFromSplitRemainderObject();
  }
}

void KvTableBasisEntryCell::splitsAdded(const QList<KvCDSplitEntry*>& splits) {
  for (KvCDSplitEntry* split : splits) {
    if (remainder_) {
      remainder_->reset();
      updateDataFromSplitRemainderObject();
      // One refresh covers the whole list, so the loop ends at the first hit; an empty list
      // changes nothing.
      return;
    }
    if (splitConcernsEntry(split)) {
      updateDataFromEntry();
      return;
    }
  }
}

void KvTableBasisEntryCell::splitsDeletedFromEntries(const QList<KvCDEntry*>& entries) {
  // transaction() is null for a split, so a cell showing a split is not refreshed here.
  if (KvCDEntry* entry = transaction(); entry && entries.contains(entry)) updateDataFromEntry();
}

/*
 * Counts the stocks below a folder by walking its sub-folders recursively, with one set of visited
 * folders shared by the whole walk.
 */
#include "KvCDStockList.h"
#include "KvCDStock.h"

void KvCDStockList::prepareForDeletion() {
  KvCDStockListBase::prepareForDeletion();
  clearColorCache();
  logDeletionOfKind(EntityName);
}

qsizetype KvCDStockList::countOfIncludedStocks() const {
  QSet<const KvCDStockList*> seen;
  return countOfIncludedStocksWalking(&seen);
}

qsizetype KvCDStockList::countOfIncludedStocksWalking(QSet<const KvCDStockList*>* seen) const {
  // Folders that contain each other (damaged data) are counted once.
  if (seen->contains(this)) return 0;
  // Entered before the descent, so a cycle ends: if A holds one stock and B, and B holds two
  // stocks and A, the count from A is 1 + 2 + 0 = 3.
  seen->insert(this);
  qsizetype count = 0;
  for (auto* element : list_objects()) {
    if (dynamic_cast<const KvCDStock*>(element))
      ++count;
    else if (auto* folder = dynamic_cast<const KvCDStockList*>(element))
      count += folder->countOfIncludedStocksWalking(seen);
  }
  return count;
}

/*
 * Logs the deletion of a stored price after the base class's own preparation.
 */
#include "KvCDStockEntry.h"

void KvCDStockEntry::prepareForDeletion() {
  KvCDStockEntryBase::prepareForDeletion();
  logDeletionOfKind(EntityName);
}

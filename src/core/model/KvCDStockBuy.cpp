/*
 * Logs the deletion of a buy or sale after the base class's own preparation.
 */
#include "KvCDStockBuy.h"

void KvCDStockBuy::prepareForDeletion() {
  KvCDStockBuyBase::prepareForDeletion();
  logDeletionOfKind(EntityName);
}

/*
 * Logs a budget folder's deletion after the base class's own preparation.
 */
#include "KvCDBudgetList.h"

void KvCDBudgetList::prepareForDeletion() {
  KvCDBudgetListBase::prepareForDeletion();
  logDeletionOfKind(EntityName);
}

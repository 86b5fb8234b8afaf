/*
 * Logs the deletion of a split template after the base class's own preparation.
 */
#include "KvCDRecurringSplit.h"

void KvCDRecurringSplit::prepareForDeletion() {
  KvCDRecurringSplitBase::prepareForDeletion();
  logDeletionOfKind(EntityName);
}

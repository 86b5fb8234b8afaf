/*
 * Logs the deletion of a reconciliation period after the base class's own preparation.
 */
#include "KvCDReconcile.h"

void KvCDReconcile::prepareForDeletion() {
  KvCDReconcileBase::prepareForDeletion();
  logDeletionOfKind(EntityName);
}

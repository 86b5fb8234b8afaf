/*
 * Logs the deletion of a FinTS access after the base class's own preparation.
 */
#include "KvCDHBCIProvider.h"

void KvCDHBCIProvider::prepareForDeletion() {
  KvCDHBCIProviderBase::prepareForDeletion();
  logDeletionOfKind(EntityName);
}

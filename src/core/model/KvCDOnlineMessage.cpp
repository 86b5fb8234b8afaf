/*
 * Logs the deletion of a bank message after the base class's own preparation.
 */
#include "KvCDOnlineMessage.h"

void KvCDOnlineMessage::prepareForDeletion() {
  KvCDOnlineMessageBase::prepareForDeletion();
  logDeletionOfKind(EntityName);
}

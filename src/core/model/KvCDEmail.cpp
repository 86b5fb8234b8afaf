/*
 * Logs an e-mail entry's deletion and gets its label text from KvCDContact's look-up.
 */
#include "KvCDEmail.h"

#include "KvCDContact.h"

void KvCDEmail::prepareForDeletion() {
  KvCDEmailBase::prepareForDeletion();
  logDeletionOfKind(EntityName);
}

QString KvCDEmail::email_type_for_gui() const {
  return KvCDContact::localizedLabelTypeForTypeString(email_type());
}

/*
 * Logs the deletion of a contact's other name and gets its label text from KvCDContact's shared
 * look-up.
 */
#include "KvCDContactOtherName.h"

#include "KvCDContact.h"

void KvCDContactOtherName::prepareForDeletion() {
  KvCDContactOtherNameBase::prepareForDeletion();
  logDeletionOfKind(EntityName);
}

QString KvCDContactOtherName::name_type_for_gui() const {
  return KvCDContact::localizedLabelTypeForTypeString(name_type());
}

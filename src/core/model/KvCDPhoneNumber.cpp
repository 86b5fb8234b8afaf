/*
 * Logs its deletion and leaves the translation of its label to KvCDContact.
 */
#include "KvCDPhoneNumber.h"

#include "KvCDContact.h"

void KvCDPhoneNumber::prepareForDeletion() {
  KvCDPhoneNumberBase::prepareForDeletion();
  logDeletionOfKind(EntityName);
}

QString KvCDPhoneNumber::number_type_for_gui() const {
  return KvCDContact::localizedLabelTypeForTypeString(number_type());
}

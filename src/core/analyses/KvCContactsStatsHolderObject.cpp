/*
 * Gives a remittee row its name from the first source that is set, else a null string.
 */
#include "KvCContactsStatsHolderObject.h"

#include "KvCDAccount.h"
#include "KvCDContact.h"

QString KvCContactsStatsHolderObject::displayName() const {
  if (!storedDisplayName.isNull()) return storedDisplayName;
  if (contact) return contact->representation_name_with_other_names();
  if (account) return account->title_for_gui();
  return {};
}

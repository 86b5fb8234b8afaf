/*
 * Edits the four filter sets of an analyser and keeps its display settings both as an archive and
 * as an unpacked dictionary. The single-object calls go through the list calls, which change the
 * relationship by its key name and then stamp the object once. The settings are unpacked on first
 * read and held in memory until they are set again or the object becomes a fault.
 */
#include "KvCDAnalyserObject.h"

#include "KvCDAccount.h"
#include "KvCDCategory.h"
#include "KvCDContact.h"
#include "KvCDTag.h"

// Wraps the object in a list, so that the stamping stays in one place.
void KvCDAnalyserObject::addAccountsObject(KvCDAccount* object) { addAccounts({object}); }

void KvCDAnalyserObject::removeAccountsObject(KvCDAccount* object) { removeAccounts({object}); }

void KvCDAnalyserObject::addAccounts(const QList<KvCDAccount*>& objects) {
  // The stamp follows the loop, so a list of five accounts gives one stamp, not five. An empty
  // list stamps too.
  for (KvCDAccount* object : objects) addRelatedObject(QStringLiteral("accounts"), object);
  updateLastChangeDate();
}

void KvCDAnalyserObject::removeAccounts(const QList<KvCDAccount*>& objects) {
  for (KvCDAccount* object : objects) removeRelatedObject(QStringLiteral("accounts"), object);
  updateLastChangeDate();
}

void KvCDAnalyserObject::setAccounts(const QList<KvCDAccount*>& objects) {
  // Replaces the whole set. A QList of accounts does not convert to a QList of its base class, so
  // the pointers are copied into a new list.
  setRelatedObjects(QStringLiteral("accounts"),
                    QList<kvp::ManagedObject*>(objects.cbegin(), objects.cend()));
  updateLastChangeDate();
}

void KvCDAnalyserObject::addCategoriesObject(KvCDCategory* object) { addCategories({object}); }

void KvCDAnalyserObject::removeCategoriesObject(KvCDCategory* object) {
  removeCategories({object});
}

void KvCDAnalyserObject::addCategories(const QList<KvCDCategory*>& objects) {
  for (KvCDCategory* object : objects) addRelatedObject(QStringLiteral("categories"), object);
  updateLastChangeDate();
}

void KvCDAnalyserObject::removeCategories(const QList<KvCDCategory*>& objects) {
  for (KvCDCategory* object : objects) removeRelatedObject(QStringLiteral("categories"), object);
  updateLastChangeDate();
}

void KvCDAnalyserObject::setCategories(const QList<KvCDCategory*>& objects) {
  setRelatedObjects(QStringLiteral("categories"),
                    QList<kvp::ManagedObject*>(objects.cbegin(), objects.cend()));
  updateLastChangeDate();
}

void KvCDAnalyserObject::addContactsObject(KvCDContact* object) { addContacts({object}); }

void KvCDAnalyserObject::removeContactsObject(KvCDContact* object) { removeContacts({object}); }

void KvCDAnalyserObject::addContacts(const QList<KvCDContact*>& objects) {
  for (KvCDContact* object : objects) addRelatedObject(QStringLiteral("contacts"), object);
  updateLastChangeDate();
}

void KvCDAnalyserObject::removeContacts(const QList<KvCDContact*>& objects) {
  for (KvCDContact* object : objects) removeRelatedObject(QStringLiteral("contacts"), object);
  updateLastChangeDate();
}

void KvCDAnalyserObject::setContacts(const QList<KvCDContact*>& objects) {
  setRelatedObjects(QStringLiteral("contacts"),
                    QList<kvp::ManagedObject*>(objects.cbegin(), objects.cend()));
  updateLastChangeDate();
}

void KvCDAnalyserObject::addTag_objectsObject(KvCDTag* object) { addTag_objects({object}); }

void KvCDAnalyserObject::removeTag_objectsObject(KvCDTag* object) { removeTag_objects({object}); }

// The key is "tag_objects", as in the accessor names. It has to be the same in all three tag
// methods, or they would edit different relationships.
void KvCDAnalyserObject::addTag_objects(const QList<KvCDTag*>& objects) {
  for (KvCDTag* object : objects) addRelatedObject(QStringLiteral("tag_objects"), object);
  updateLastChangeDate();
}

void KvCDAnalyserObject::removeTag_objects(const QList<KvCDTag*>& objects) {
  for (KvCDTag* object : objects) removeRelatedObject(QStringLiteral("tag_objects"), object);
  updateLastChangeDate();
}

void KvCDAnalyserObject::setTag_objects(const QList<KvCDTag*>& objects) {
  setRelatedObjects(QStringLiteral("tag_objects"),
                    QList<kvp::ManagedObject*>(objects.cbegin(), objects.cend()));
  updateLastChangeDate();
}

std::optional<QVariantMap> KvCDAnalyserObject::gui_settings_dict() {
  // Only a successful result is kept: without data or with a damaged archive the member stays
  // empty, and the next call tries again.
  if (!m_guiSettings) m_guiSettings = dictionaryFromArchive(gui_settings());
  return m_guiSettings;
}

void KvCDAnalyserObject::setGui_settings_dict(const std::optional<QVariantMap>& dictionary) {
  setGui_settings(dictionary ? archiveOfDictionary(*dictionary) : QByteArray());
  m_guiSettings = dictionary;
}

void KvCDAnalyserObject::didTurnIntoFault() {
  KvCDAnalyserObjectBase::didTurnIntoFault();
  // Drops the settings together with the object's data, so the next read after a refetch unpacks
  // what is stored then.
  m_guiSettings.reset();
}

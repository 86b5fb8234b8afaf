#pragma once

#include "KvCDAnalyserObjectBase.h"

#include <QtCore/QList>
#include <QtCore/QVariantMap>

#include <optional>

// What budgets, charts and reports share: the selection of transactions they analyse (accounts,
// categories, contacts, tags, period, currency, transfers) and the archived display settings.
class KvCDAnalyserObject : public KvCDAnalyserObjectBase {
 public:
  using KvCDAnalyserObjectBase::KvCDAnalyserObjectBase;

  // The filter sets stamp the object when they change (unlike other to-many relationships).
  void addAccountsObject(KvCDAccount* object);
  void removeAccountsObject(KvCDAccount* object);
  void addAccounts(const QList<KvCDAccount*>& objects);
  void removeAccounts(const QList<KvCDAccount*>& objects);
  void setAccounts(const QList<KvCDAccount*>& objects);
  void addCategoriesObject(KvCDCategory* object);
  void removeCategoriesObject(KvCDCategory* object);
  void addCategories(const QList<KvCDCategory*>& objects);
  void removeCategories(const QList<KvCDCategory*>& objects);
  void setCategories(const QList<KvCDCategory*>& objects);
  void addContactsObject(KvCDContact* object);
  void removeContactsObject(KvCDContact* object);
  void addContacts(const QList<KvCDContact*>& objects);
  void removeContacts(const QList<KvCDContact*>& objects);
  void setContacts(const QList<KvCDContact*>& objects);
  void addTag_objectsObject(KvCDTag* object);
  void removeTag_objectsObject(KvCDTag* object);
  void addTag_objects(const QList<KvCDTag*>& objects);
  void removeTag_objects(const QList<KvCDTag*>& objects);
  void setTag_objects(const QList<KvCDTag*>& objects);

  // The unarchived `gui_settings` (cached); none without data or for a damaged archive.
  std::optional<QVariantMap> gui_settings_dict();
  // Archives the dictionary into `gui_settings` (stamping) and caches it; none clears both.
  void setGui_settings_dict(const std::optional<QVariantMap>& dictionary);
  // Whether the analyser merges values (only charts can ask for it).
  virtual bool merge_values() const { return false; }

 protected:
  void didTurnIntoFault() override;

 private:
  std::optional<QVariantMap> m_guiSettings;
};

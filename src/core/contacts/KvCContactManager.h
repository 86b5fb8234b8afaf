#pragma once

#include "KvCContactCountry.h"
#include "KvCContactManagerInterface.h"
#include "KvCControllerRegistry.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtCore/QVariantList>

#include <memory>
#include <optional>

class KvCResourceFilesSliceCollector;

class KvCAddressBookPerson;
class KvCContactAutoAssignManager;
class KvCContactListGuiProtocol;
class KvCContactServicesInterface;
class KvCDAccountRelationship;
class KvCDAddress;
class KvCDBasisEntry;
class KvCDContact;
class KvCDContactOtherName;
class KvCDEmail;
class KvCDPhoneNumber;
class KvCLedgerServicesInterface;
class KvCTransactionsManager;
class QImage;
class KvColor;

namespace kvp {
class ManagedObject;
class ManagedObjectContext;
}  // namespace kvp

// The contacts of one open database: persons and companies with their details (e-mails, phone
// numbers, other names, postal addresses) and bank relations; the free-text search; taking over
// address-book persons; the picture-file collector. Every change is told to the registered GUI
// controllers (not owned: a controller unregisters before it goes away).
//
// A missing text is a null QString; an empty text is a non-null empty one. Operations given a
// missing object return false or null and change nothing. Detail lists hold, per element, a
// QVariantMap (keys as in the detail tables: "email", "number", "name", "street", "city",
// "state", "zip", "country", "type") or a plain QString.
//
// The open database is a back reference (not owned), cleared by
// openDatabaseManagerWillDeallocate. Main thread only; no locks. Copying is switched off.
class KvCContactManager : public KvCContactManagerInterface {
 public:
  // `database` may be null (no context: lists stay empty). `services` null: no country lookups.
  explicit KvCContactManager(KvCOpenDatabaseManager* database,
                             std::shared_ptr<KvCContactServicesInterface> services = nullptr);
  ~KvCContactManager() override;
  KvCContactManager(const KvCContactManager&) = delete;
  KvCContactManager& operator=(const KvCContactManager&) = delete;

  // ---- Life cycle and access.
  void reloadContactsFromMOC() override;
  void openDatabaseManagerWillDeallocate() override;
  KvCOpenDatabaseManager* openDatabaseManager() const { return m_database; }
  const QList<KvCDContact*>& persons() const { return m_persons; }
  const QList<KvCDContact*>& companies() const { return m_companies; }
  QList<KvCDContact*> allContacts() const { return m_persons + m_companies; }
  // Made on first request and owned by this manager.
  KvCContactAutoAssignManager* contactAutoAssignManager();
  // The database's context; null without database.
  kvp::ManagedObjectContext* managedObjectContext() const;
  // The database's transactions manager; null when there is none.
  KvCTransactionsManager* transactionsManager() const;

  // ---- GUI controllers.
  bool addContactListGuiController(KvCContactListGuiProtocol* controller);
  bool removeContactListGuiController(KvCContactListGuiProtocol* controller);
  void guiUpdatePersonsList() override;
  void guiUpdateCompaniesList() override;
  void guiUpdateBothLists();
  void guiUpdateContactKeyPath(KvCDContact* contact, const QString& keyPath);
  void guiUpdateWillDeleteContact(KvCDContact* contact);

  // ---- Contacts.
  // A person with empty first and last name and a random colour; null without context.
  KvCDContact* addNewContact() override;
  // True also for null; entries keep the contact's name as transfer text.
  bool deleteContact(KvCDContact* contact);
  bool setIsPersonForContact(bool isPerson, KvCDContact* contact) override;
  bool setIsPersonForContacts(bool isPerson, const QList<KvCDContact*>& contacts);
  bool setFirstNameForContact(const QString& value, KvCDContact* contact);
  bool setLastNameForContact(const QString& value, KvCDContact* contact);
  bool setNicknameForContact(const QString& value, KvCDContact* contact) override;
  bool setCompanyNameForContact(const QString& value, KvCDContact* contact) override;
  bool setNamePrefixForContact(const QString& value, KvCDContact* contact);
  bool setNameSuffixForContact(const QString& value, KvCDContact* contact);
  bool setCommentForContact(const QString& value, KvCDContact* contact);
  bool setKeywordsForContact(const QString& value, KvCDContact* contact);
  bool setColorForContact(const std::optional<KvColor>& color, KvCDContact* contact);
  bool setImageForContact(const QImage& image, KvCDContact* contact);
  bool setSyncWithAddressBookForContact(bool sync, KvCDContact* contact);

  // ---- E-mails.
  KvCDEmail* addEmailTypeForContact(const QString& email, const QString& type,
                                    KvCDContact* contact);
  std::optional<QList<KvCDEmail*>> addEmailsForContactUpdateGUI(const QVariantList& emails,
                                                                KvCDContact* contact,
                                                                bool updateGui);
  std::optional<QList<KvCDEmail*>> addEmailsForContact(const QVariantList& emails,
                                                       KvCDContact* contact) {
    return addEmailsForContactUpdateGUI(emails, contact, true);
  }
  bool changeEmailToType(KvCDEmail* object, const QString& email, const QString& type);
  bool privateMoveEmailObjectToContact(KvCDEmail* object, KvCDContact* contact);
  bool deleteEmail(KvCDEmail* object);

  // ---- Phone numbers.
  KvCDPhoneNumber* addPhoneNumberTypeForContact(const QString& number, const QString& type,
                                                KvCDContact* contact);
  std::optional<QList<KvCDPhoneNumber*>> addPhoneNumbersForContactUpdateGUI(
      const QVariantList& numbers, KvCDContact* contact, bool updateGui);
  std::optional<QList<KvCDPhoneNumber*>> addPhoneNumbersForContact(const QVariantList& numbers,
                                                                   KvCDContact* contact) {
    return addPhoneNumbersForContactUpdateGUI(numbers, contact, true);
  }
  bool changePhoneNumberToType(KvCDPhoneNumber* object, const QString& number, const QString& type);
  bool privateMovePhoneNumberToContact(KvCDPhoneNumber* object, KvCDContact* contact);
  bool deletePhoneNumber(KvCDPhoneNumber* object);

  // ---- Other names (an existing name with the same name and type is reused).
  KvCDContactOtherName* addOtherNameTypeForContact(const QString& name, const QString& type,
                                                   KvCDContact* contact);
  std::optional<QList<KvCDContactOtherName*>> addOtherNamesForContactUpdateGUI(
      const QVariantList& names, KvCDContact* contact, bool updateGui);
  std::optional<QList<KvCDContactOtherName*>> addOtherNamesForContact(const QVariantList& names,
                                                                      KvCDContact* contact) {
    return addOtherNamesForContactUpdateGUI(names, contact, true);
  }
  bool changeOtherNameToType(KvCDContactOtherName* object, const QString& name,
                             const QString& type);
  bool privateMoveOtherNameObjectToContact(KvCDContactOtherName* object, KvCDContact* contact);
  bool deleteOtherName(KvCDContactOtherName* object);

  // ---- Postal addresses. A country argument of none is "not given".
  KvCDAddress* addAddressWithStreetCityStateZipCountryTypeForContact(
      const QString& street, const QString& city, const QString& state, const QString& zip,
      const std::optional<KvCContactCountry>& country, const QString& type, KvCDContact* contact);
  std::optional<QList<KvCDAddress*>> addAddressesForContactUpdateGUI(const QVariantList& addresses,
                                                                     KvCDContact* contact,
                                                                     bool updateGui);
  std::optional<QList<KvCDAddress*>> addAddressesForContact(const QVariantList& addresses,
                                                            KvCDContact* contact) {
    return addAddressesForContactUpdateGUI(addresses, contact, true);
  }
  bool changeAddressWithStreetCityStateZipCountryType(
      KvCDAddress* address, const QString& street, const QString& city, const QString& state,
      const QString& zip, const std::optional<KvCContactCountry>& country, const QString& type);
  bool privateMoveAddressToContact(KvCDAddress* address, KvCDContact* contact);
  bool deleteAddress(KvCDAddress* address);

  // ---- Search. None for a missing or empty text; the text is passed to the store only as a
  // predicate argument.
  std::optional<QList<KvCDContact*>> searchDatabaseContacts(const QString& text) override;
  std::optional<QSet<KvCDContact*>> contactsInDatabaseForOneWordInManagedContext(
      const QString& word, kvp::ManagedObjectContext* context);

  // ---- Entries.
  bool assignContactToTransaction(KvCDContact* contact, KvCDBasisEntry* entry);
  bool privateMoveEntriesToContact(const QList<KvCDBasisEntry*>& entries, KvCDContact* contact);

  // ---- Picture files ("ContactImages" and their encrypted copies).
  // One slice of at most about 0.1 s; true when the collector has finished.
  bool runContactImagesGarbageCollector();
  void clearContactImagesGarbageCollectorCache();
  bool contactImagesGarbageCollectorSlice() override { return runContactImagesGarbageCollector(); }
  void resetGarbageCollectorCaches() override { clearContactImagesGarbageCollectorCache(); }

  // ---- Address book.
  // None for a missing or empty text; an empty list without address book.
  std::optional<QList<KvCAddressBookPerson>> searchAddressbookContacts(const QString& text) const;
  static bool isEqualContactToAddressBookContact(KvCDContact* contact,
                                                 const KvCAddressBookPerson* person);
  // Null for no person or no context.
  KvCDContact* createNewContactFromAddressbookContact(const KvCAddressBookPerson* person);

  // ---- Bank relations. A country argument of none is "not given".
  // Whitespace and line breaks removed, UTF-16 unit by unit; "" for a missing text.
  static QString filterStringWithoutWhitespacesAndNewlinesFor(const QString& text);
  // The label given to a relation created without one.
  static QString workLabel();
  KvCDAccountRelationship*
  addAccountRelationshipWithBankIDAccountIDBankNameBICIBANCountryTypeForContact(
      const QString& bankID, const QString& accountID, const QString& bankName, const QString& bic,
      const QString& iban, const std::optional<KvCContactCountry>& country, const QString& type,
      KvCDContact* contact);
  // The relation above in the country of the current locale (none when the country registry
  // does not know it).
  KvCDAccountRelationship*
  addAccountRelationshipInStandardCountryWithBankIDAccountIDBankNameBICIBANTypeForContact(
      const QString& bankID, const QString& accountID, const QString& bankName, const QString& bic,
      const QString& iban, const QString& type, KvCDContact* contact) override;
  bool changeAccountRelationshipWithBankIDAccountIDBankNameBICIBANCountryType(
      KvCDAccountRelationship* relation, const QString& bankID, const QString& accountID,
      const QString& bankName, const QString& bic, const QString& iban,
      const std::optional<KvCContactCountry>& country, const QString& type);
  bool privateMoveAccountRelationshipToContact(KvCDAccountRelationship* relation,
                                               KvCDContact* contact);
  bool deleteAccountRelationship(KvCDAccountRelationship* relation);
  bool assignAccountRelationToTransaction(KvCDAccountRelationship* relation, KvCDBasisEntry* entry);
  // Whether the two denote the same bank account; uses the installed bank-detail services
  // (without them no IBAN is valid and account numbers compare as texts).
  static bool accountRelationIsEqualToAccountRelation(KvCDAccountRelationship* a,
                                                      KvCDAccountRelationship* b);
  bool privateMergeAccountRelationIntoAccountRelation(KvCDAccountRelationship* source,
                                                      KvCDAccountRelationship* target);
  void optimizeAccountRelationshipsForContact(KvCDContact* contact);
  std::optional<QList<KvCDAccountRelationship*>>
  searchAccountRelationsForAccountIDOrIBANWithFetchLimt(const QString& text, qint64 limit);
  std::optional<QList<KvCDAccountRelationship*>> searchAccountRelationsForBankIDOrBicWithFetchLimt(
      const QString& text, qint64 limit);
  std::optional<QList<KvCDAccountRelationship*>> searchAccountRelationsForNameFetchLimt(
      const QString& name, qint64 limit) override;
  // The undeleted relations of the database matching `format` (a predicate on clean forms with
  // two arguments, passed as arguments only), in primary-key order. The saved rows are asked
  // with SQL and checked against the objects' current values; relations whose clean forms
  // changed since the last save are checked in memory, so unsaved relations are found too.
  QList<KvCDAccountRelationship*> relationsMatchingCleanForms(const QString& format,
                                                              const QString& first,
                                                              const QString& second);

 private:
  KvCLedgerServicesInterface* ledgerServices() const;
  void updateBudgetsAndReports();
  void appendToList(KvCDContact* contact);
  kvp::ManagedObject* insertDetail(const QString& entity, KvCDContact* contact);
  void deleteDetail(kvp::ManagedObject* object, KvCDContact* contact, const QString& keyPath);
  bool moveDetail(kvp::ManagedObject* object, KvCDContact* target, const QString& keyPath);
  template <typename T>
  std::optional<QList<T*>> addDetailList(const QVariantList& list, KvCDContact* contact,
                                         bool updateGui, const QString& entity,
                                         const QString& valueKey, const QString& typeKey,
                                         const QString& keyPath, bool reuseEqual);
  std::optional<QList<KvCDAccountRelationship*>> searchRelations(const QString& format,
                                                                 const QString& text, qint64 limit);

  KvCOpenDatabaseManager* m_database;  // not owned; cleared by openDatabaseManagerWillDeallocate
  std::shared_ptr<KvCContactServicesInterface> m_services;
  QList<KvCDContact*> m_persons;
  QList<KvCDContact*> m_companies;
  KvCControllerRegistry<KvCContactListGuiProtocol> m_controllers;
  std::unique_ptr<KvCContactAutoAssignManager> m_autoAssignManager;
  std::unique_ptr<KvCResourceFilesSliceCollector> m_imagesCollector;
  // Relations whose clean forms may differ from the saved rows (emptied by a save); objects
  // live as long as their context, which outlives this manager.
  QSet<KvCDAccountRelationship*> m_relationsWithUnsavedCleanForms;
  QMetaObject::Connection m_contextChanged;
  QMetaObject::Connection m_contextSaved;
  QMetaObject::Connection m_contextGone;
};

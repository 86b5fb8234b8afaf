/*
 * Keeps the contacts of the open database in two lists, persons and companies, and carries out the
 * changes to contacts and their details. A change writes to the managed objects first and then
 * tells the registered GUI controllers, naming the contact and the key path that changed. Details
 * such as e-mails or addresses share helpers for inserting, moving and deleting. Changes to
 * entries go through the transactions manager, reached by way of the accounts manager. Searches
 * query the store word by word and intersect the contacts found. Database, context and the other
 * managers can be missing, so they are looked up on each use.
 */
#include "KvCContactManager.h"

#include "KvCResourceFilesSliceCollector.h"

#include "KvCAccountsManager.h"
#include "KvCContactAutoAssignManager.h"
#include "KvCContactListGuiProtocol.h"
#include "KvCContactServicesInterface.h"
#include "KvCDAccountRelationship.h"
#include "KvCDAddress.h"
#include "KvCDBasisEntry.h"
#include "KvCDContact.h"
#include "KvCDContactOtherName.h"
#include "KvCDEmail.h"
#include "KvCDPhoneNumber.h"
#include "KvCBudgetManagerInterface.h"
#include "KvCLedgerServicesInterface.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "KvColor.h"

#include "FetchRequest.h"
#include "ManagedObjectContext.h"
#include "ObjectsDidChangeInfo.h"
#include "StoreError.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QImage>

#include <algorithm>
#include <vector>

namespace {

// These names serve as key paths for the controllers, and addDetailList also reads the contact's
// relation by them, so they have to equal the relation names.
const QString kEmails = QStringLiteral("emails");
const QString kPhoneNumbers = QStringLiteral("phone_numbers");
const QString kOtherNames = QStringLiteral("other_names");
const QString kAddresses = QStringLiteral("addresses");
// The relation from a detail object back to its contact, used to connect, move and find details.
const QString kContact = QStringLiteral("contact");

// The value and type of one element of a detail list; false for an element of another kind.
bool valueAndType(const QVariant& element, const QString& valueKey, QString* value, QString* type) {
  // A plain string is a value without type. The null type makes addDetailList leave the type
  // attribute alone.
  if (element.typeId() == QMetaType::QString) {
    *value = element.toString();
    *type = QString();
    return true;
  }
  // A key missing from the map gives a null string, so a map without the value key still returns
  // true here and is skipped by the caller for its empty value.
  if (element.typeId() == QMetaType::QVariantMap) {
    const QVariantMap map = element.toMap();
    *value = map.value(valueKey).toString();
    *type = map.value(QStringLiteral("type")).toString();
    return true;
  }
  return false;
}

// `context` must not be null: the callers check it. A failed request and one without hits both
// give an empty list, and only `failed` tells them apart.
QList<kvp::ManagedObject*> fetch(kvp::ManagedObjectContext* context, const QString& entity,
                                 const kvp::PredicatePtr& predicate, qint64 limit = 0,
                                 bool* failed = nullptr) {
  kvp::FetchRequest request;
  request.setEntityName(entity);
  request.setPredicate(predicate);
  request.setFetchLimit(limit);
  kvp::StoreError error;
  const auto result = context->executeFetchRequest(request, &error);
  if (failed) *failed = !result.has_value();
  return result.value_or(QList<kvp::ManagedObject*>());
}

}  // namespace

// Missing services are replaced by a plain KvCContactServicesInterface, because
// addAddressesForContactUpdateGUI uses m_services without a check. The collector gets functions
// instead of values, so folders and context are asked for when it calls them. They capture `this`,
// which ties the collector to this object.
KvCContactManager::KvCContactManager(KvCOpenDatabaseManager* database,
                                     std::shared_ptr<KvCContactServicesInterface> services)
    : m_database(database),
      m_services(services ? std::move(services) : std::make_shared<KvCContactServicesInterface>()),
      m_imagesCollector(std::make_unique<KvCResourceFilesSliceCollector>(
          QStringLiteral("Contact"), QStringLiteral("image_name"),
          [this] {
            return KvCResourceFilesSliceCollector::pictureFolders(
                m_database,
                m_database ? m_database->databaseContactImagesURL().toLocalFile() : QString(),
                QStringLiteral("contact"));
          },
          [this] { return managedObjectContext(); })) {
  reloadContactsFromMOC();
  if (kvp::ManagedObjectContext* context = managedObjectContext()) {
    // Changes made elsewhere (undo, merge, other managers) that leave the saved rows behind.
    m_contextChanged =
        QObject::connect(context, &kvp::ManagedObjectContext::objectsDidChange,
                         [this](const kvp::ObjectsDidChangeInfo& info) {
                           // The derived attributes that relations are matched by. A change to
                           // other attributes of a relation does not put it into the set.
                           static const QStringList cleanKeys{
                               QStringLiteral("iban_clean"), QStringLiteral("bic_clean"),
                               QStringLiteral("account_id_clean"), QStringLiteral("bank_id_clean")};
                           // An inserted relation goes in whatever its values are, since the store
                           // has no row for it yet.
                           for (kvp::ManagedObject* object : info.inserted)
                             if (auto* r = dynamic_cast<KvCDAccountRelationship*>(object))
                               m_relationsWithUnsavedCleanForms.insert(r);
                           for (kvp::ManagedObject* object : info.updated)
                             if (auto* r = dynamic_cast<KvCDAccountRelationship*>(object)) {
                               // An updated relation goes in only if a clean form itself changed,
                               // for example `iban_clean` but not a mere change of the bank name.
                               const QVariantMap changed = r->changedValues();
                               for (const QString& key : cleanKeys)
                                 if (changed.contains(key))
                                   m_relationsWithUnsavedCleanForms.insert(r);
                             }
                         });
    // After a save the rows in the store agree with the objects again, so there is nothing left to
    // remember.
    m_contextSaved = QObject::connect(
        context, &kvp::ManagedObjectContext::didSave,
        [this](const kvp::ObjectsDidChangeInfo&) { m_relationsWithUnsavedCleanForms.clear(); });
    // The set points into the context: it goes with it.
    m_contextGone = QObject::connect(context, &QObject::destroyed,
                                     [this] { m_relationsWithUnsavedCleanForms.clear(); });
  }
}

KvCContactManager::~KvCContactManager() {
  // The handlers capture `this` and write into the set, so they are cut off before anything is
  // taken down. The controllers are told next, while the manager is still whole, and the helpers
  // that point back to it or ask it for data come last.
  QObject::disconnect(m_contextChanged);
  QObject::disconnect(m_contextSaved);
  QObject::disconnect(m_contextGone);
  m_controllers.forEach([this](KvCContactListGuiProtocol* controller) {
    controller->contactsManagerWillDeallocate(this);
  });
  m_controllers.clear();
  m_autoAssignManager.reset();
  clearContactImagesGarbageCollectorCache();
}

// From here on managedObjectContext, transactionsManager and ledgerServices return null, and the
// operations that depend on them do nothing or fail.
void KvCContactManager::openDatabaseManagerWillDeallocate() { m_database = nullptr; }

kvp::ManagedObjectContext* KvCContactManager::managedObjectContext() const {
  // The availability is asked first, so the context is not requested from a database that cannot
  // give one at the moment.
  if (!m_database || !m_database->isManagedObjectContextAvailable()) return nullptr;
  return m_database->managedObjectContext();
}

// There is no direct way from the database to the transactions manager: it hangs below the
// accounts manager. Either cast can give null, and callers treat that as "not available".
KvCTransactionsManager* KvCContactManager::transactionsManager() const {
  if (!m_database) return nullptr;
  auto* accounts = dynamic_cast<KvCAccountsManager*>(m_database->accountsManager());
  return accounts ? dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager())
                  : nullptr;
}

KvCLedgerServicesInterface* KvCContactManager::ledgerServices() const {
  if (!m_database) return nullptr;
  auto* accounts = dynamic_cast<KvCAccountsManager*>(m_database->accountsManager());
  return accounts ? accounts->services() : nullptr;
}

// Reports and budgets are refreshed independently: when one manager is missing the other is still
// updated.
void KvCContactManager::updateBudgetsAndReports() {
  if (KvCLedgerServicesInterface* services = ledgerServices()) services->cleanUpManagedReports();
  if (m_database)
    if (KvCBudgetManagerInterface* budgets = m_database->budgetManager())
      budgets->updateAllBudgets();
}

// Made on first use and then kept. The destructor resets it explicitly, so its back pointer does
// not outlive this manager.
KvCContactAutoAssignManager* KvCContactManager::contactAutoAssignManager() {
  if (!m_autoAssignManager)
    m_autoAssignManager = std::make_unique<KvCContactAutoAssignManager>(this);
  return m_autoAssignManager.get();
}

// The lists are cleared before the context is checked, so without a context they end up empty and
// keep no pointers to old objects. The controllers are not told; that is left to the caller.
void KvCContactManager::reloadContactsFromMOC() {
  m_persons.clear();
  m_companies.clear();
  kvp::ManagedObjectContext* context = managedObjectContext();
  if (!context) return;
  for (kvp::ManagedObject* object : fetch(context, QStringLiteral("Contact"), nullptr))
    if (auto* contact = dynamic_cast<KvCDContact*>(object)) appendToList(contact);
}

// A contact belongs to exactly one of the two lists, chosen by is_person. Code that changes the
// flag has to move the contact as well.
void KvCContactManager::appendToList(KvCDContact* contact) {
  (contact->is_person() ? m_persons : m_companies).append(contact);
}

// ---- GUI controllers.

bool KvCContactManager::addContactListGuiController(KvCContactListGuiProtocol* controller) {
  return m_controllers.add(controller);
}

bool KvCContactManager::removeContactListGuiController(KvCContactListGuiProtocol* controller) {
  return m_controllers.remove(controller);
}

void KvCContactManager::guiUpdatePersonsList() {
  m_controllers.forEach([](KvCContactListGuiProtocol* c) { c->personListUpdated(); });
}

void KvCContactManager::guiUpdateCompaniesList() {
  m_controllers.forEach([](KvCContactListGuiProtocol* c) { c->companiesListUpdated(); });
}

void KvCContactManager::guiUpdateBothLists() {
  m_controllers.forEach([](KvCContactListGuiProtocol* c) { c->bothListsUpdated(); });
}

void KvCContactManager::guiUpdateContactKeyPath(KvCDContact* contact, const QString& keyPath) {
  m_controllers.forEach(
      [&](KvCContactListGuiProtocol* c) { c->updateContactKeyPath(contact, keyPath); });
}

void KvCContactManager::guiUpdateWillDeleteContact(KvCDContact* contact) {
  m_controllers.forEach([&](KvCContactListGuiProtocol* c) { c->contactWillBeDeleted(contact); });
}

// ---- Contacts.

KvCDContact* KvCContactManager::addNewContact() {
  kvp::ManagedObjectContext* context = managedObjectContext();
  if (!context) return nullptr;
  auto* contact = context->insertNewObject<KvCDContact>(QStringLiteral("Contact"));
  // Nothing has been listed or announced yet, so a failed insertion leaves no trace.
  if (!contact) return nullptr;
  contact->setFirst_name(QStringLiteral(""));
  contact->setLast_name(QStringLiteral(""));
  // Has to agree with the append to m_persons below, which does not look at the flag. The
  // controllers hear of the contact once its defaults are set.
  contact->setIs_person(true);
  contact->setColorObject(KvColor::randomColorWithAlpha(1.0));
  m_persons.append(contact);
  guiUpdatePersonsList();
  return contact;
}

bool KvCContactManager::deleteContact(KvCDContact* contact) {
  // A null or already deleted contact counts as done, so a repeated call is harmless and tells no
  // controller.
  if (!contact || contact->isDeleted()) return true;
  // Remembered now because it is needed at the end, when the object has been deleted and should
  // not be read any more.
  const bool isPerson = contact->is_person();
  (isPerson ? m_persons : m_companies).removeAll(contact);
  // Sent before the deletion, so the controllers can still read the contact and let go of it.
  guiUpdateWillDeleteContact(contact);
  KvCTransactionsManager* transactions = transactionsManager();
  // Groups the text changes and the deletion into one batch. The matching end call below has to be
  // reached on each path, so do not return in between.
  if (transactions) transactions->beginBatchImport();
  const QString name = contact->representation_name();
  // Entries lose their link to the contact, so its name is kept as their transfer text. With a
  // contact named "Bakery", an entry without text gets "Bakery" and an entry with the text "Rent"
  // keeps it. This has to happen before the deletion, while entries() can still be read.
  if (transactions && !name.isEmpty())
    for (KvCDBasisEntry* entry : contact->entries())
      if (entry->transfer_text().isEmpty()) transactions->changeTransferTextForEntry(name, entry);
  // Taken from the contact before it is deleted, since the context is needed again afterwards to
  // process the pending changes.
  kvp::ManagedObjectContext* context = contact->managedObjectContext();
  if (context) context->deleteObject(contact);
  if (KvCLedgerServicesInterface* services = ledgerServices()) services->cleanUpManagedReports();
  // The batch ends without its own budget update, as the budgets are updated explicitly in the
  // next step.
  if (transactions) transactions->endBatchImportWithUpdatingBudgets(false);
  if (m_database)
    if (KvCBudgetManagerInterface* budgets = m_database->budgetManager())
      budgets->updateAllBudgets();
  // Lets the context work off the deletion before the controllers are asked to show the list
  // again.
  if (context) context->processPendingChanges();
  if (isPerson)
    guiUpdatePersonsList();
  else
    guiUpdateCompaniesList();
  return true;
}

// Returns true when the contact already has the wanted kind. Otherwise the contact moves between
// the lists, and controllers get the key path of the contact first and then one update for both
// lists.
bool KvCContactManager::setIsPersonForContact(bool isPerson, KvCDContact* contact) {
  if (!contact) return false;
  // Read as a variant to tell a missing value from a stored false. With `isPerson` false and no
  // value stored, the method goes on and writes false.
  const QVariant stored = contact->valueForKey(QStringLiteral("is_person"));
  if (stored.isValid() && stored.toBool() == isPerson) return true;
  m_persons.removeAll(contact);
  m_companies.removeAll(contact);
  contact->setIs_person(isPerson);
  (isPerson ? m_persons : m_companies).append(contact);
  guiUpdateContactKeyPath(contact, QStringLiteral("is_person"));
  guiUpdateBothLists();
  return true;
}

// The same as setIsPersonForContact for several contacts, but the lists are announced once at the
// end instead of once per contact. Null contacts and those already of the wanted kind are skipped.
// The result is true even if nothing changed, and false only for an empty list.
bool KvCContactManager::setIsPersonForContacts(bool isPerson, const QList<KvCDContact*>& contacts) {
  if (contacts.isEmpty()) return false;
  bool changed = false;
  for (KvCDContact* contact : contacts) {
    if (!contact) continue;
    const QVariant stored = contact->valueForKey(QStringLiteral("is_person"));
    if (stored.isValid() && stored.toBool() == isPerson) continue;
    m_persons.removeAll(contact);
    m_companies.removeAll(contact);
    contact->setIs_person(isPerson);
    (isPerson ? m_persons : m_companies).append(contact);
    guiUpdateContactKeyPath(contact, QStringLiteral("is_person"));
    changed = true;
  }
  if (changed) guiUpdateBothLists();
  return true;
}

// Each use defines one setter: false for a null contact, otherwise it stores the value and then
// tells the controllers. There is no comparison with the old value, so storing an equal text
// notifies too. The key path is written out by hand and has to match the attribute that the setter
// changes.
#define KV_CONTACT_TEXT_SETTER(Method, Setter, KeyPath)                        \
  bool KvCContactManager::Method(const QString& value, KvCDContact* contact) { \
    if (!contact) return false;                                                \
    contact->Setter(value);                                                    \
    guiUpdateContactKeyPath(contact, QStringLiteral(KeyPath));                 \
    return true;                                                               \
  }

KV_CONTACT_TEXT_SETTER(setFirstNameForContact, setFirst_name, "first_name")
KV_CONTACT_TEXT_SETTER(setLastNameForContact, setLast_name, "last_name")
KV_CONTACT_TEXT_SETTER(setNicknameForContact, setNick_name, "nick_name")
KV_CONTACT_TEXT_SETTER(setCompanyNameForContact, setCompany_name, "company_name")
KV_CONTACT_TEXT_SETTER(setNamePrefixForContact, setName_prefix, "name_prefix")
KV_CONTACT_TEXT_SETTER(setNameSuffixForContact, setName_suffix, "name_suffix")
KV_CONTACT_TEXT_SETTER(setCommentForContact, setComment, "comment")
KV_CONTACT_TEXT_SETTER(setKeywordsForContact, setKeywords, "keywords")
#undef KV_CONTACT_TEXT_SETTER

bool KvCContactManager::setColorForContact(const std::optional<KvColor>& color,
                                           KvCDContact* contact) {
  if (!contact) return false;
  contact->setColorObject(color);
  guiUpdateContactKeyPath(contact, QStringLiteral("color"));
  return true;
}

bool KvCContactManager::setImageForContact(const QImage& image, KvCDContact* contact) {
  if (!contact) return false;
  contact->setImage(image);
  guiUpdateContactKeyPath(contact, QStringLiteral("image"));
  return true;
}

bool KvCContactManager::setSyncWithAddressBookForContact(bool sync, KvCDContact* contact) {
  if (!contact) return false;
  // Only the flag is stored here; no address book data are read or written.
  contact->setAddressbook_sync(sync);
  guiUpdateContactKeyPath(contact, QStringLiteral("addressbook_sync"));
  return true;
}

// ---- Details: one pattern for e-mails, phone numbers and other names.

kvp::ManagedObject* KvCContactManager::insertDetail(const QString& entity, KvCDContact* contact) {
  // The detail goes into the contact's own context, which need not be the one of the open
  // database, because related objects have to live in the same context. The controllers are not
  // told here: the callers do so once the fields are filled.
  kvp::ManagedObjectContext* context = contact->managedObjectContext();
  if (!context) return nullptr;
  auto* object = dynamic_cast<KvCDEntityObject*>(context->insertNewObjectForEntityForName(entity));
  // Connected at once, so each detail returned from here already has its contact.
  if (object) object->setStampedRelatedObject(kContact, contact);
  return object;
}

// The contact is passed in because it has to be read before the deletion: callers evaluate
// object->contact() as an argument of this call. Pending changes are processed before the
// controllers are told, so they do not find the deleted detail when they read the contact.
void KvCContactManager::deleteDetail(kvp::ManagedObject* object, KvCDContact* contact,
                                     const QString& keyPath) {
  kvp::ManagedObjectContext* context = object->managedObjectContext();
  if (context) {
    context->deleteObject(object);
    context->processPendingChanges();
  }
  if (contact) guiUpdateContactKeyPath(contact, keyPath);
}

bool KvCContactManager::moveDetail(kvp::ManagedObject* object, KvCDContact* target,
                                   const QString& keyPath) {
  if (!object || !target) return false;
  auto* former = object->relatedObjectAs<KvCDContact>(kContact);
  // Moving a detail to the contact it already has succeeds without a notification.
  if (former == target) return true;
  // The cast is unchecked, so `object` has to be a KvCDEntityObject. The callers pass e-mails,
  // phone numbers, other names and addresses.
  static_cast<KvCDEntityObject*>(object)->setStampedRelatedObject(kContact, target);
  // Both sides changed: the former contact lost the detail and the target gained it. A detail
  // without former contact notifies the target only.
  if (former) guiUpdateContactKeyPath(former, keyPath);
  guiUpdateContactKeyPath(target, keyPath);
  return true;
}

// Adds the elements of a list as details of type T. `valueKey` is both the key in an element's map
// and the attribute name, while the type is read from "type" and stored under `typeKey`. For phone
// numbers, the list "12", {number: 34, type: work}, "" creates two objects, the first without
// type, and skips the empty string. The controllers hear of the whole list once.
template <typename T>
std::optional<QList<T*>> KvCContactManager::addDetailList(
    const QVariantList& list, KvCDContact* contact, bool updateGui, const QString& entity,
    const QString& valueKey, const QString& typeKey, const QString& keyPath, bool reuseEqual) {
  if (!contact || list.isEmpty()) return std::nullopt;
  QList<T*> created;
  for (const QVariant& element : list) {
    QString value, type;
    if (!valueAndType(element, valueKey, &value, &type) || value.isEmpty()) continue;
    // Equal details are taken over instead of being inserted again. An element without type
    // matches on the value alone: if "Bakery" exists with two different types, the plain element
    // "Bakery" returns both, so the result can be longer than the input. With a type given, value
    // and type have to agree.
    if (reuseEqual) {
      QList<T*> existing;
      for (kvp::ManagedObject* object : contact->relatedObjects(keyPath))
        if (object->stringValue(valueKey) == value &&
            (type.isEmpty() || object->stringValue(typeKey) == type))
          if (T* typed = dynamic_cast<T*>(object)) existing.append(typed);
      if (!existing.isEmpty()) {
        created += existing;
        continue;
      }
    }
    auto* object = dynamic_cast<KvCDEntityObject*>(insertDetail(entity, contact));
    if (!object) continue;
    object->setStampedValueForKey(value, valueKey);
    // An empty type is not written, so the attribute keeps the state it has after insertion.
    if (!type.isEmpty()) object->setStampedValueForKey(type, typeKey);
    if (T* typed = dynamic_cast<T*>(object)) created.append(typed);
  }
  // Sent even if each element was skipped or reused. A caller that adds several kinds of details
  // can pass false and notify by itself.
  if (updateGui) guiUpdateContactKeyPath(contact, keyPath);
  return created;
}

KvCDEmail* KvCContactManager::addEmailTypeForContact(const QString& email, const QString& type,
                                                     KvCDContact* contact) {
  // An empty address is refused before anything is inserted. The type may be empty or null.
  if (!contact || email.isEmpty()) return nullptr;
  auto* object = dynamic_cast<KvCDEmail*>(insertDetail(QStringLiteral("Email"), contact));
  if (!object) return nullptr;
  object->setEmail(email);
  object->setEmail_type(type);
  // Comes after both fields are set, so the controllers do not see a half-filled e-mail.
  guiUpdateContactKeyPath(contact, kEmails);
  return object;
}

std::optional<QList<KvCDEmail*>> KvCContactManager::addEmailsForContactUpdateGUI(
    const QVariantList& emails, KvCDContact* contact, bool updateGui) {
  // The final false means that equal e-mails are not reused: importing the same list twice creates
  // a second set.
  return addDetailList<KvCDEmail>(emails, contact, updateGui, QStringLiteral("Email"),
                                  QStringLiteral("email"), QStringLiteral("email_type"), kEmails,
                                  false);
}

bool KvCContactManager::changeEmailToType(KvCDEmail* object, const QString& email,
                                          const QString& type) {
  // Null and empty differ here: a null argument leaves its field as it is, an empty one is
  // written. Two null arguments ask for no change and are refused.
  if (!object || (email.isNull() && type.isNull())) return false;
  if (!email.isNull()) object->setEmail(email);
  if (!type.isNull()) object->setEmail_type(type);
  // An e-mail without contact is changed all the same, but there is no contact to announce.
  if (KvCDContact* contact = object->contact()) guiUpdateContactKeyPath(contact, kEmails);
  return true;
}

bool KvCContactManager::privateMoveEmailObjectToContact(KvCDEmail* object, KvCDContact* contact) {
  return moveDetail(object, contact, kEmails);
}

bool KvCContactManager::deleteEmail(KvCDEmail* object) {
  if (!object) return false;
  deleteDetail(object, object->contact(), kEmails);
  return true;
}

KvCDPhoneNumber* KvCContactManager::addPhoneNumberTypeForContact(const QString& number,
                                                                 const QString& type,
                                                                 KvCDContact* contact) {
  // Follows addEmailTypeForContact: an empty number is refused, then the fields are set and the
  // controllers told last.
  if (!contact || number.isEmpty()) return nullptr;
  auto* object =
      dynamic_cast<KvCDPhoneNumber*>(insertDetail(QStringLiteral("PhoneNumber"), contact));
  if (!object) return nullptr;
  object->setNumber(number);
  object->setNumber_type(type);
  guiUpdateContactKeyPath(contact, kPhoneNumbers);
  return object;
}

std::optional<QList<KvCDPhoneNumber*>> KvCContactManager::addPhoneNumbersForContactUpdateGUI(
    const QVariantList& numbers, KvCDContact* contact, bool updateGui) {
  // As with e-mails, equal numbers are inserted again and not reused.
  return addDetailList<KvCDPhoneNumber>(numbers, contact, updateGui, QStringLiteral("PhoneNumber"),
                                        QStringLiteral("number"), QStringLiteral("number_type"),
                                        kPhoneNumbers, false);
}

bool KvCContactManager::changePhoneNumberToType(KvCDPhoneNumber* object, const QString& number,
                                                const QString& type) {
  // As in changeEmailToType, null keeps a field and an empty text overwrites it.
  if (!object || (number.isNull() && type.isNull())) return false;
  if (!number.isNull()) object->setNumber(number);
  if (!type.isNull()) object->setNumber_type(type);
  if (KvCDContact* contact = object->contact()) guiUpdateContactKeyPath(contact, kPhoneNumbers);
  return true;
}

bool KvCContactManager::privateMovePhoneNumberToContact(KvCDPhoneNumber* object,
                                                        KvCDContact* contact) {
  return moveDetail(object, contact, kPhoneNumbers);
}

bool KvCContactManager::deletePhoneNumber(KvCDPhoneNumber* object) {
  if (!object) return false;
  deleteDetail(object, object->contact(), kPhoneNumbers);
  return true;
}

KvCDContactOtherName* KvCContactManager::addOtherNameTypeForContact(const QString& name,
                                                                    const QString& type,
                                                                    KvCDContact* contact) {
  if (!contact || name.isEmpty()) return nullptr;
  // With a type given, an existing name with equal text and type is returned unchanged and the
  // controllers are not told. This lets the automatic assignment store the partner's name for each
  // entry without piling up copies. With a null type the search is skipped and a new object is
  // inserted, unlike in addOtherNamesForContactUpdateGUI, where a missing type matches any type.
  if (!type.isNull())
    for (KvCDContactOtherName* existing : contact->other_names())
      if (existing->name() == name && !existing->name_type().isNull() &&
          existing->name_type() == type)
        return existing;
  auto* object = dynamic_cast<KvCDContactOtherName*>(
      insertDetail(QStringLiteral("ContactOtherName"), contact));
  if (!object) return nullptr;
  object->setName(name);
  object->setName_type(type);
  guiUpdateContactKeyPath(contact, kOtherNames);
  return object;
}

std::optional<QList<KvCDContactOtherName*>> KvCContactManager::addOtherNamesForContactUpdateGUI(
    const QVariantList& names, KvCDContact* contact, bool updateGui) {
  // The final true turns on the reuse of equal names, which e-mails and phone numbers do not have.
  return addDetailList<KvCDContactOtherName>(
      names, contact, updateGui, QStringLiteral("ContactOtherName"), QStringLiteral("name"),
      QStringLiteral("name_type"), kOtherNames, true);
}

bool KvCContactManager::changeOtherNameToType(KvCDContactOtherName* object, const QString& name,
                                              const QString& type) {
  // Null keeps a field, as for the other details. The new name is not compared with the contact's
  // other names, so a change can produce two equal ones.
  if (!object || (name.isNull() && type.isNull())) return false;
  if (!name.isNull()) object->setName(name);
  if (!type.isNull()) object->setName_type(type);
  if (KvCDContact* contact = object->contact()) guiUpdateContactKeyPath(contact, kOtherNames);
  return true;
}

bool KvCContactManager::privateMoveOtherNameObjectToContact(KvCDContactOtherName* object,
                                                            KvCDContact* contact) {
  return moveDetail(object, contact, kOtherNames);
}

bool KvCContactManager::deleteOtherName(KvCDContactOtherName* object) {
  if (!object) return false;
  deleteDetail(object, object->contact(), kOtherNames);
  return true;
}

// ---- Addresses.

KvCDAddress* KvCContactManager::addAddressWithStreetCityStateZipCountryTypeForContact(
    const QString& street, const QString& city, const QString& state, const QString& zip,
    const std::optional<KvCContactCountry>& country, const QString& type, KvCDContact* contact) {
  if (!contact) return nullptr;
  // One non-null argument is enough, even an empty text or a country value that is not a country.
  // Only a call without anything to store is refused.
  if (street.isNull() && city.isNull() && state.isNull() && zip.isNull() && !country &&
      type.isNull())
    return nullptr;
  auto* address = dynamic_cast<KvCDAddress*>(insertDetail(QStringLiteral("Address"), contact));
  if (!address) return nullptr;
  address->setStreet(street);
  address->setCity(city);
  address->setState(state);
  address->setZip(zip);
  // A value that is not a country leaves the country of the new address unset, while the address
  // itself is still created.
  if (country && country->isCountry()) address->setCountry(country->iso_code);
  address->setAddress_type(type);
  guiUpdateContactKeyPath(contact, kAddresses);
  return address;
}

std::optional<QList<KvCDAddress*>> KvCContactManager::addAddressesForContactUpdateGUI(
    const QVariantList& addresses, KvCDContact* contact, bool updateGui) {
  if (!contact || addresses.isEmpty()) return std::nullopt;
  QList<KvCDAddress*> created;
  for (const QVariant& element : addresses) {
    // Unlike the other detail lists, addresses take no plain strings, since a single text could
    // not be assigned to a field.
    if (element.typeId() != QMetaType::QVariantMap) continue;
    const QVariantMap map = element.toMap();
    const QStringList fields{QStringLiteral("street"), QStringLiteral("city"),
                             QStringLiteral("state"), QStringLiteral("zip"),
                             QStringLiteral("country")};
    // The presence of a key counts, not its content: a map with an empty "city" creates an
    // address, one with nothing but "type" does not.
    if (std::none_of(fields.begin(), fields.end(),
                     [&](const QString& key) { return map.contains(key); }))
      continue;
    auto* address = dynamic_cast<KvCDAddress*>(insertDetail(QStringLiteral("Address"), contact));
    if (!address) continue;
    address->setAddress_type(map.value(QStringLiteral("type")).toString());
    address->setStreet(map.value(QStringLiteral("street")).toString());
    address->setCity(map.value(QStringLiteral("city")).toString());
    address->setState(map.value(QStringLiteral("state")).toString());
    address->setZip(map.value(QStringLiteral("zip")).toString());
    const QString countryText = map.value(QStringLiteral("country")).toString();
    // The text is translated to a registry code by the contact services. If no country matches,
    // the address is kept without one and the text is dropped.
    if (!countryText.isEmpty())
      if (const auto found = m_services->findMatchingCountryForString(countryText);
          found && !found->iso_code.isEmpty())
        address->setCountry(found->iso_code);
    created.append(address);
  }
  if (updateGui) guiUpdateContactKeyPath(contact, kAddresses);
  return created;
}

bool KvCContactManager::changeAddressWithStreetCityStateZipCountryType(
    KvCDAddress* address, const QString& street, const QString& city, const QString& state,
    const QString& zip, const std::optional<KvCContactCountry>& country, const QString& type) {
  if (!address) return false;
  // Null arguments mean "leave as it is", so a call with nothing but those has nothing to do and
  // is refused.
  if (street.isNull() && city.isNull() && state.isNull() && zip.isNull() && !country &&
      type.isNull())
    return false;
  bool stored = false;
  // An empty new text never turns a missing field into an empty one.
  const auto store = [&](const QString& value, const QString& key,
                         void (KvCDAddress::*setter)(const QString&)) {
    if (value.isNull()) return;
    if (address->stringValue(key).isNull() && value.isEmpty()) return;
    (address->*setter)(value);
    stored = true;
  };
  store(street, QStringLiteral("street"), &KvCDAddress::setStreet);
  store(city, QStringLiteral("city"), &KvCDAddress::setCity);
  store(state, QStringLiteral("state"), &KvCDAddress::setState);
  store(zip, QStringLiteral("zip"), &KvCDAddress::setZip);
  store(type, QStringLiteral("address_type"), &KvCDAddress::setAddress_type);
  // A value that is not a country clears a stored country. If none is stored there is nothing to
  // clear, and `stored` is not touched.
  if (country && (!address->country().isNull() || country->isCountry())) {
    address->setCountry(country->isCountry() ? country->iso_code : QString());
    stored = true;
  }
  // Controllers are told only if a field was written. The result is true in either case, so it
  // does not say whether the address changed.
  if (stored)
    if (KvCDContact* contact = address->contact()) guiUpdateContactKeyPath(contact, kAddresses);
  return true;
}

bool KvCContactManager::privateMoveAddressToContact(KvCDAddress* address, KvCDContact* contact) {
  return moveDetail(address, contact, kAddresses);
}

bool KvCContactManager::deleteAddress(KvCDAddress* address) {
  if (!address) return false;
  deleteDetail(address, address->contact(), kAddresses);
  return true;
}

// ---- Search.

std::optional<QSet<KvCDContact*>> KvCContactManager::contactsInDatabaseForOneWordInManagedContext(
    const QString& word, kvp::ManagedObjectContext* context) {
  // Null means that no search took place, as opposed to an empty set for a word without hits.
  if (word.isEmpty() || !context) return std::nullopt;
  // The word is an argument of each predicate, never part of its text.
  struct Place {
    // The entity to fetch, which is either the contact itself or an object that has a "contact"
    // relation.
    const char* entity;
    const char* format;
    // Has to equal the number of %@ in `format`, because the same word is passed once for each of
    // them. Raise it when adding a field to a predicate.
    int arguments;
  };
  // One query per entity, each testing its own text fields. The modifier [cd] makes the comparison
  // ignore case and diacritics, so "muller" also finds "Müller". To make another detail
  // searchable, add a row here; the loop below needs no change.
  static const Place places[] = {
      {"Contact",
       "SELF.first_name contains[cd] %@ OR SELF.last_name contains[cd] %@ OR SELF.nick_name "
       "contains[cd] %@ OR "
       "SELF.company_name contains[cd] %@ OR SELF.keywords contains[cd] %@ OR SELF.comment "
       "contains[cd] %@ OR "
       "SELF.name_prefix contains[cd] %@ OR SELF.name_suffix contains[cd] %@",
       8},
      {"ContactOtherName", "name contains[cd] %@", 1},
      {"AccountRelationship",
       "account_id_clean contains[cd] %@ OR bank_id_clean contains[cd] %@ OR bic_clean "
       "contains[cd] %@ OR "
       "iban_clean contains[cd] %@ OR bank_name contains[cd] %@",
       5},
      {"Email", "email contains[cd] %@", 1},
      {"PhoneNumber", "number contains[cd] %@", 1},
      {"Address",
       "street contains[cd] %@ OR city contains[cd] %@ OR zip contains[cd] %@ OR state "
       "contains[cd] %@",
       4},
  };
  // A set, because a contact often matches in several places, for instance by last name and by
  // e-mail.
  QSet<KvCDContact*> found;
  for (const Place& place : places) {
    QVariantList arguments;
    for (int i = 0; i < place.arguments; ++i) arguments.append(word);
    const kvp::PredicatePtr predicate =
        kvp::Predicate::withFormat(QString::fromLatin1(place.format), arguments);
    for (kvp::ManagedObject* object :
         fetch(context, QString::fromLatin1(place.entity), predicate)) {
      // The rows for "Contact" yield the contact directly, the others yield a detail whose contact
      // is then followed. Details without contact and contacts already deleted are left out.
      KvCDContact* contact = dynamic_cast<KvCDContact*>(object);
      if (!contact) contact = object->relatedObjectAs<KvCDContact>(kContact);
      if (contact && !contact->isDeleted()) found.insert(contact);
    }
  }
  return found;
}

std::optional<QList<KvCDContact*>> KvCContactManager::searchDatabaseContacts(const QString& text) {
  // An empty text gives no result at all, while a text of white space alone passes this check,
  // yields no words and returns an empty list.
  if (text.isEmpty()) return std::nullopt;
  kvp::ManagedObjectContext* context = managedObjectContext();
  QStringList words;
  QString current;
  // Runs of white space act as one separator, since empty words are not collected. The last word
  // has no space behind it and is added after the loop.
  for (const QChar c : text) {
    if (c.isSpace()) {
      if (!current.isEmpty()) words.append(current);
      current.clear();
    } else {
      current.append(c);
    }
  }
  if (!current.isEmpty()) words.append(current);
  std::optional<QSet<KvCDContact*>> result;
  for (const QString& word : words) {
    // Without a context or hits this is an empty set, which empties the whole result, because each
    // word has to be found.
    const QSet<KvCDContact*> found =
        contactsInDatabaseForOneWordInManagedContext(word, context).value_or(QSet<KvCDContact*>());
    // The first word provides the starting set and later words narrow it: hits 1, 2 and then 2, 3
    // leave 2. The words may match in different places, such as "bakery" in the company name and
    // "north" in a street. The unset optional marks the first round, as an empty set is a valid
    // result there.
    if (result)
      result->intersect(found);
    else
      result = found;
  }
  // Each key read once: reading it in every comparison cost more than the search.
  std::vector<std::pair<QString, KvCDContact*>> keyed;
  keyed.reserve(size_t(result ? result->size() : 0));
  if (result)
    for (KvCDContact* contact : std::as_const(*result)) {
      // Sorted by last name, and by company name when that is empty, regardless of is_person.
      // Persons and companies are therefore mixed in one alphabetical list.
      const QString last = contact->last_name();
      keyed.emplace_back(!last.isEmpty() ? last : contact->company_name(), contact);
    }
  // The set has no order: equal keys fall back to the object IDs, so a result is repeatable.
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    // Compares without regard to case, so "bakery" and "Bakery" count as equal and their order is
    // decided by the object IDs.
    const int order = a.first.compare(b.first, Qt::CaseInsensitive);
    if (order != 0) return order < 0;
    return a.second->objectID() < b.second->objectID();
  });
  QList<KvCDContact*> list;
  list.reserve(qsizetype(keyed.size()));
  for (const auto& [key, contact] : keyed) list.append(contact);
  return list;
}

// ---- Entries.

bool KvCContactManager::assignContactToTransaction(KvCDContact* contact, KvCDBasisEntry* entry) {
  // The change is left to the transactions manager instead of being written into the entry here.
  // Without that manager the result is false and the entry stays as it was.
  KvCTransactionsManager* transactions = transactionsManager();
  return transactions && transactions->changeTransferContactForEntry(contact, entry);
}

bool KvCContactManager::privateMoveEntriesToContact(const QList<KvCDBasisEntry*>& entries,
                                                    KvCDContact* contact) {
  if (!contact) return false;
  // Having no entries to move is a success, even when the transactions manager is missing.
  if (entries.isEmpty()) return true;
  KvCTransactionsManager* transactions = transactionsManager();
  // Hands over the whole list in one call, so the transactions manager can treat it as a single
  // change.
  return transactions && transactions->changeTransferContactForEntries(contact, entries);
}

// ---- Picture files.

void KvCContactManager::clearContactImagesGarbageCollectorCache() { m_imagesCollector->clear(); }

// Does one slice of the work per call and passes the collector's answer on unchanged. The folders
// and the context come from the functions given in the constructor.
bool KvCContactManager::runContactImagesGarbageCollector() { return m_imagesCollector->runSlice(); }

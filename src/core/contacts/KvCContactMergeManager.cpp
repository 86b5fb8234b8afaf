/*
 * Merges several contacts into one new contact and deletes the originals. A first pass gathers the
 * single-valued fields into a dictionary and sets aside those where the contacts disagree. The
 * conflicts go to the GUI one at a time, and each answer fills the dictionary and calls up the
 * next. When none is left, the finish step creates the contact, moves details, bank relations and
 * entries to it, and removes the originals. Contact pointers are not kept while the GUI is asking;
 * they are checked again before use. Error, cancel and success all end in the same finish step,
 * which notifies the GUI once.
 */
#include "KvCContactMergeManager.h"

#include "KvCAccountsManager.h"
#include "KvCBudgetManagerInterface.h"
#include "KvCContactManager.h"
#include "KvCContactMergeGuiProtocol.h"
#include "KvCDAccountRelationship.h"
#include "KvCDAddress.h"
#include "KvCDAnalyserObject.h"
#include "KvCDBasisEntry.h"
#include "KvCDContact.h"
#include "KvCDContactOtherName.h"
#include "KvCDEmail.h"
#include "KvCDPhoneNumber.h"
#include "KvCLedgerServicesInterface.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTagKeywordManager.h"
#include "KvCTransactionsManager.h"
#include "KvColor.h"

#include "EntityDescription.h"
#include "ManagedObjectContext.h"

#include <QtCore/QDebug>
#include <QtGui/QImage>

namespace {

// Indexed by conflict type. The types start at 1, so slot 0 is a null filler that must not be
// read.
const char* const kNameKeys[] = {nullptr,        "first_name",  "last_name",  "nick_name",
                                 "company_name", "name_prefix", "name_suffix"};

// Equal when every field is present on both sides and equal (case-sensitive).
bool fieldsEqual(const kvp::ManagedObject* a, const kvp::ManagedObject* b,
                 const QStringList& keys) {
  for (const QString& key : keys) {
    const QString x = a->stringValue(key), y = b->stringValue(key);
    // Null on either side counts as different, even null against null. Details with a missing
    // field are therefore moved and not dropped as duplicates.
    if (x.isNull() || y.isNull() || x != y) return false;
  }
  return true;
}

}  // namespace

KvCContactMergeManager::KvCContactMergeManager(const QList<kvp::ManagedObject*>& contacts,
                                               KvCOpenDatabaseManager* database,
                                               KvCContactMergeGuiProtocol* gui)
    : m_initialObjects(contacts), m_database(database), m_gui(gui) {}

KvCContactMergeManager::~KvCContactMergeManager() = default;

KvCContactManager* KvCContactMergeManager::contactManager() const {
  return m_database ? dynamic_cast<KvCContactManager*>(m_database->contactManager()) : nullptr;
}

// Turns the initial objects into contacts, all or nothing. On false the list may be partly filled
// and must not be used. An empty initial list also gives false.
bool KvCContactMergeManager::currentContacts(QList<KvCDContact*>* contacts) const {
  contacts->clear();
  kvp::ManagedObjectContext* context = m_database && m_database->isManagedObjectContextAvailable()
                                           ? m_database->managedObjectContext()
                                           : nullptr;
  if (!context) return false;
  // Objects stay registered while their context lives, also across saves (which change their
  // IDs): a contact counts as present while its context still holds it undeleted. The set is
  // asked before an object is touched, so an object of a closed context is never read.
  const QSet<kvp::ManagedObject*> registered = context->registeredObjects();
  for (kvp::ManagedObject* object : m_initialObjects) {
    if (!registered.contains(object)) return false;
    auto* contact = dynamic_cast<KvCDContact*>(object);
    if (!contact || contact->isDeleted()) return false;
    contacts->append(contact);
  }
  return !contacts->isEmpty();
}

// Two or more contacts go through the merge pass. A single contact is itself the result, and
// nothing is created or deleted. An empty list or an object of another type ends with the error
// flag, set in finishMerge.
void KvCContactMergeManager::startMerge() {
  if (m_isFinished) return;
  m_canceledMerge = false;
  m_mergedContact = nullptr;
  const QList<kvp::ManagedObject*> objects = m_initialObjects;
  if (objects.size() >= 2) {
    for (kvp::ManagedObject* object : objects)
      if (!dynamic_cast<KvCDContact*>(object)) {
        qWarning().noquote() << QStringLiteral(
                                    "Error: mergeContacts has found an unsupported object %1")
                                    .arg(object && object->entity()
                                             ? object->entity()->managedObjectClassName()
                                             : QStringLiteral("null"));
        finishMerge();
        return;
      }
    m_mergedContactDict = QVariantMap();
    runFirstMergePass();
    return;
  }
  if (objects.size() == 1)
    if (auto* contact = dynamic_cast<KvCDContact*>(objects.first())) m_mergedContact = contact;
  finishMerge();
}

// The flag must be set before finishing, since it makes finishMerge skip all changes. The GUI is
// still told that the merge ended.
void KvCContactMergeManager::cancelMerge() {
  if (m_isFinished) return;
  m_canceledMerge = true;
  finishMerge();
}

void KvCContactMergeManager::runFirstMergePass() {
  if (!currentContacts(&m_contacts)) {
    m_errorOccured = true;
    finishMerge();
    return;
  }
  m_conflicts.clear();
  for (int type = FirstName; type <= NameSuffix; ++type)
    mergeName(type, QString::fromLatin1(kNameKeys[type]));
  mergeIsPerson();
  mergeComment();
  mergeKeywords();
  mergeColor();
  mergeImage();
  // The GUI may answer much later, when a contact could be gone. The pointers are dropped here and
  // fetched again in finishMerge.
  m_contacts.clear();
  if (m_conflicts.isEmpty())
    finishMerge();
  else
    solveNextConflict();
}

// Collects the distinct non-empty values in contact order. None leaves the key out, one settles
// the field, more make a conflict. "Ann", "" and "Anna" give the choices "Ann" and "Anna", and
// index 1 picks "Anna".
void KvCContactMergeManager::mergeName(int type, const QString& key) {
  QStringList values;
  for (KvCDContact* contact : m_contacts) {
    const QString value = contact->stringValue(key);
    if (!value.isEmpty() && !values.contains(value)) values.append(value);
  }
  if (values.size() == 1)
    m_mergedContactDict->insert(key, values.first());
  else if (values.size() > 1)
    m_conflicts.insert(type, QVariantList(values.begin(), values.end()));
}

// Contacts without a stored value have no say. The first disagreement is enough for a conflict, as
// a boolean has only two choices. If no contact has a value, the result is false.
void KvCContactMergeManager::mergeIsPerson() {
  std::optional<bool> reference;
  for (KvCDContact* contact : m_contacts) {
    const QVariant value = contact->valueForKey(QStringLiteral("is_person"));
    if (!value.isValid()) continue;
    if (!reference) {
      reference = value.toBool();
    } else if (value.toBool() != *reference) {
      m_conflicts.insert(IsPerson, {*reference, value.toBool()});
      return;
    }
  }
  m_mergedContactDict->insert(QStringLiteral("is_person"), reference.value_or(false));
}

// Comments never conflict: the non-empty ones are joined line by line in contact order, and equal
// ones are repeated.
void KvCContactMergeManager::mergeComment() {
  QStringList comments;
  for (KvCDContact* contact : m_contacts)
    if (!contact->comment().isEmpty()) comments.append(contact->comment());
  m_mergedContactDict->insert(QStringLiteral("comment"), comments.join(QLatin1Char('\n')));
}

void KvCContactMergeManager::mergeKeywords() {
  QStringList tags;
  for (KvCDContact* contact : m_contacts)
    for (const QString& tag : KvCTagKeywordManager::tagsFromString(contact->keywords()))
      if (!tag.isEmpty() && !tags.contains(tag)) tags.append(tag);
  // A tag holding a space is quoted, so that it reads back as one tag.
  if (!tags.isEmpty())
    m_mergedContactDict->insert(QStringLiteral("keywords"),
                                KvCTagKeywordManager::tagsStringFromTagsArray(tags));
}

void KvCContactMergeManager::mergeColor() {
  QList<KvColor> colors;
  for (KvCDContact* contact : m_contacts)
    if (const std::optional<KvColor> color = contact->colorObject();
        color && !colors.contains(*color))
      colors.append(*color);
  if (colors.size() == 1) {
    m_mergedContactDict->insert(QStringLiteral("color"), QVariant::fromValue(colors.first()));
  } else if (colors.size() > 1) {
    QVariantList values;
    for (const KvColor& color : colors) values.append(QVariant::fromValue(color));
    m_conflicts.insert(Color, values);
  }
}

// Images aren't compared, so two identical pictures still lead to a question.
void KvCContactMergeManager::mergeImage() {
  QVariantList images;
  for (KvCDContact* contact : m_contacts)
    if (const QImage image = contact->image(); !image.isNull()) images.append(image);
  if (images.size() == 1)
    m_mergedContactDict->insert(QStringLiteral("image"), images.first());
  else if (images.size() > 1)
    m_conflicts.insert(Image, images);
}

void KvCContactMergeManager::solveNextConflict() {
  if (m_isFinished) return;
  if (m_conflicts.isEmpty()) {
    finishMerge();
    return;
  }
  // The lowest type comes first, so names are asked before is_person, color and image. Type and
  // values are copied because a GUI that answers at once changes the conflict map during the call.
  const int type = m_conflicts.firstKey();
  const QVariantList values = m_conflicts.first();
  if (m_gui)
    m_gui->solveConflictTypeAndValuesForMergeManager(type, values, this);
  else
    solveConflictWithTypeWithIndex(type, 0);
}

void KvCContactMergeManager::solveConflictWithTypeWithIndex(int type, qsizetype index) {
  // An answer that comes after the end (a sheet closed late) must not finish a second time.
  if (m_isFinished) return;
  // An answer for a type no longer open, or an index outside its values, ends the whole merge with
  // the error flag; the question isn't repeated, and no contact is created.
  if (m_conflicts.isEmpty() || !m_conflicts.contains(type) || index < 0 ||
      index >= m_conflicts.value(type).size() || type < FirstName || type > Image ||
      !m_mergedContactDict) {
    m_errorOccured = true;
    finishMerge();
    return;
  }
  const QVariant value = m_conflicts.value(type).at(index);
  if (type <= NameSuffix)
    m_mergedContactDict->insert(QString::fromLatin1(kNameKeys[type]), value);
  else if (type == IsPerson)
    m_mergedContactDict->insert(QStringLiteral("is_person"), value);
  else if (type == Color)
    m_mergedContactDict->insert(QStringLiteral("color"), value);
  else
    m_mergedContactDict->insert(QStringLiteral("image"), value);
  m_conflicts.remove(type);
  if (!m_conflicts.isEmpty()) {
    solveNextConflict();
    return;
  }
  m_conflicts.clear();
  finishMerge();
}

// Does the work only if there is no result yet and nobody canceled. An error raised earlier still
// passes through the block, but no contact is created or deleted.
void KvCContactMergeManager::finishMerge() {
  if (m_isFinished) return;
  if (!m_mergedContact && !m_canceledMerge) {
    KvCTransactionsManager* transactions = nullptr;
    KvCLedgerServicesInterface* services = nullptr;
    if (m_database)
      if (auto* accounts = dynamic_cast<KvCAccountsManager*>(m_database->accountsManager())) {
        transactions = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
        services = accounts->services();
      }
    // Paired with the end call below. No return may be put between them, or the batch import would
    // stay open.
    if (transactions) transactions->beginBatchImport();
    // A contact deleted while the GUI was asking ends the merge with the error flag: merging the
    // rest would silently drop what the user chose from it.
    if (!m_errorOccured && (!m_mergedContactDict || !currentContacts(&m_contacts)))
      m_errorOccured = true;
    if (!m_errorOccured) {
      // The originals are deleted only once the new contact exists and has taken over their
      // details. If creation fails they stay.
      if (createMergedContactFromMergeDict())
        deleteContactsToMerge();
      else
        m_errorOccured = true;
    }
    m_contacts.clear();
    // Budgets aren't updated with the batch end; the one update below covers the whole merge.
    if (transactions) transactions->endBatchImportWithUpdatingBudgets(false);
    if (services) services->cleanUpManagedReports();
    if (m_database)
      if (KvCBudgetManagerInterface* budgets = m_database->budgetManager())
        budgets->updateAllBudgets();
  }
  // Set before the GUI is told, so that a call back into the merge does nothing. The GUI may drop
  // the merge in that call, so no member may be touched after it.
  m_isFinished = true;
  if (m_gui) m_gui->mergeFinished(this);
}

bool KvCContactMergeManager::createMergedContactFromMergeDict() {
  KvCContactManager* manager = contactManager();
  if (!m_mergedContactDict || m_contacts.isEmpty() || !manager) return false;
  KvCDContact* merged = manager->addNewContact();
  if (!merged) return false;
  // Has to be set before the details are moved, because the helpers below read the target from
  // this member.
  m_mergedContact = merged;
  const QVariantMap& values = *m_mergedContactDict;
  // Applies a text only if its key is in the dictionary; a field no contact had keeps what the new
  // contact started with.
  const auto text = [&](const char* key,
                        bool (KvCContactManager::*setter)(const QString&, KvCDContact*)) {
    const QString k = QString::fromLatin1(key);
    if (values.contains(k)) (manager->*setter)(values.value(k).toString(), merged);
  };
  text("first_name", &KvCContactManager::setFirstNameForContact);
  text("last_name", &KvCContactManager::setLastNameForContact);
  text("company_name", &KvCContactManager::setCompanyNameForContact);
  text("nick_name", &KvCContactManager::setNicknameForContact);
  text("name_prefix", &KvCContactManager::setNamePrefixForContact);
  text("name_suffix", &KvCContactManager::setNameSuffixForContact);
  text("comment", &KvCContactManager::setCommentForContact);
  text("keywords", &KvCContactManager::setKeywordsForContact);
  if (values.contains(QStringLiteral("is_person")))
    manager->setIsPersonForContact(values.value(QStringLiteral("is_person")).toBool(), merged);
  if (values.contains(QStringLiteral("color")))
    manager->setColorForContact(values.value(QStringLiteral("color")).value<KvColor>(), merged);
  if (values.contains(QStringLiteral("image")))
    manager->setImageForContact(values.value(QStringLiteral("image")).value<QImage>(), merged);
  moveDetails(manager);
  mergeAnalyserObjectRelations();
  // Must come last: joining relations requires that they share a contact, which holds only after
  // all have been moved to the new one.
  manager->optimizeAccountRelationshipsForContact(merged);
  return true;
}

void KvCContactMergeManager::moveDetails(KvCContactManager* manager) {
  KvCDContact* merged = m_mergedContact;
  if (m_contacts.size() < 2 || !merged) return;
  // Details of the first contact all move; of the others only those the new contact lacks.
  const auto move = [&](const QString& key, const QStringList& equalKeys, auto mover) {
    for (qsizetype i = 0; i < m_contacts.size(); ++i) {
      for (kvp::ManagedObject* detail : m_contacts[i]->relatedObjects(key)) {
        if (i > 0) {
          // Read again for each detail, so one just moved from the second contact also blocks its
          // twin from the third. A number "123" of type "work" is skipped if already present, but
          // "123" of type "home" is moved.
          const QList<kvp::ManagedObject*> present = merged->relatedObjects(key);
          if (std::any_of(present.begin(), present.end(), [&](const kvp::ManagedObject* other) {
                return fieldsEqual(detail, other, equalKeys);
              }))
            continue;
        }
        mover(detail);
      }
    }
  };
  move(QStringLiteral("other_names"), {QStringLiteral("name"), QStringLiteral("name_type")},
       [&](kvp::ManagedObject* d) {
         manager->privateMoveOtherNameObjectToContact(static_cast<KvCDContactOtherName*>(d),
                                                      merged);
       });
  move(QStringLiteral("emails"), {QStringLiteral("email"), QStringLiteral("email_type")},
       [&](kvp::ManagedObject* d) {
         manager->privateMoveEmailObjectToContact(static_cast<KvCDEmail*>(d), merged);
       });
  move(QStringLiteral("phone_numbers"), {QStringLiteral("number"), QStringLiteral("number_type")},
       [&](kvp::ManagedObject* d) {
         manager->privateMovePhoneNumberToContact(static_cast<KvCDPhoneNumber*>(d), merged);
       });
  move(QStringLiteral("addresses"),
       {QStringLiteral("street"), QStringLiteral("address_type"), QStringLiteral("zip"),
        QStringLiteral("city"), QStringLiteral("state"), QStringLiteral("country")},
       [&](kvp::ManagedObject* d) {
         manager->privateMoveAddressToContact(static_cast<KvCDAddress*>(d), merged);
       });
  // Bank relations move without comparison, since equal ones may differ in their fields and hold
  // entries. They are joined afterwards by optimizeAccountRelationshipsForContact.
  for (KvCDContact* contact : m_contacts)
    for (KvCDAccountRelationship* relation : contact->account_relationship())
      manager->privateMoveAccountRelationshipToContact(relation, merged);
  for (KvCDContact* contact : m_contacts)
    manager->privateMoveEntriesToContact(contact->entries(), merged);
}

void KvCContactMergeManager::mergeAnalyserObjectRelations() {
  if (!m_mergedContact || m_contacts.size() < 2) return;
  // The union is complete before anything is added, so linking the new contact can't disturb the
  // collections being walked. An object shared by several contacts is added once.
  QList<KvCDAnalyserObject*> union_;
  for (KvCDContact* contact : m_contacts)
    for (KvCDAnalyserObject* object : contact->analyser_objects())
      if (!union_.contains(object)) union_.append(object);
  for (KvCDAnalyserObject* object : union_) m_mergedContact->addAnalyser_objectsObject(object);
}

void KvCContactMergeManager::deleteContactsToMerge() {
  KvCContactManager* manager = contactManager();
  if (manager)
    for (KvCDContact* contact : m_contacts) manager->deleteContact(contact);
  // Both lists would otherwise keep pointers to deleted contacts.
  m_contacts.clear();
  m_initialObjects.clear();
}

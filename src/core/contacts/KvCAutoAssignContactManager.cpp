/*
 * Drives the contact assignment for a selection of entries in two stages. First the matcher of the
 * contact manager tries to find an existing contact for each entry. The entries left over that
 * carry bank data go into a question to the user, and its button leads, possibly much later, to
 * createContactsFromEntries. Between the two stages only object IDs are kept, and database,
 * context and entries are looked up again when the answer comes.
 */
#include "KvCAutoAssignContactManager.h"

#include "KvCContactAutoAssignManager.h"
#include "KvCContactManager.h"
#include "KvCDBasisEntry.h"
#include "KvCOpenDatabaseManager.h"

#include "Localization.h"
#include "ManagedObjectContext.h"
#include "ObjectID.h"

namespace {

QString text(const char* key) {
  return kvp::Localization::localizedString(QString::fromLatin1(key),
                                            QStringLiteral("KvCoreLocalizable"));
}

}  // namespace

KvCAutoAssignContactManager::KvCAutoAssignContactManager(KvCOpenDatabaseManager* database)
    : m_database(database) {}

bool KvCAutoAssignContactManager::hasImportDataToCreateContactFor(const KvCDBasisEntry* entry) {
  const auto data = entry ? entry->importDataDictionaryForDataSource(
                                KvCContactAutoAssignManager::importDataSource())
                          : std::nullopt;
  // These are the same two values that createContactFromEntryAndConnect requires, so the question
  // is not asked for entries it would refuse.
  return data && !data->value(QStringLiteral("bank_id_of_transfer_partner")).toString().isEmpty() &&
         !data->value(QStringLiteral("account_id_of_transfer_partner")).toString().isEmpty();
}

void KvCAutoAssignContactManager::assignContactToEntriesError(const QList<KvCDBasisEntry*>& entries,
                                                              KvErrorPtr* error) {
  if (entries.isEmpty()) return;
  auto* contacts =
      m_database ? dynamic_cast<KvCContactManager*>(m_database->contactManager()) : nullptr;
  KvCContactAutoAssignManager* matcher = contacts ? contacts->contactAutoAssignManager() : nullptr;
  int assigned = 0;
  if (matcher) {
    QList<KvCDBasisEntry*> unassigned;
    for (KvCDBasisEntry* entry : entries) {
      if (!entry || entry->isDeleted()) continue;
      // An entry with just one of the two set is matched again. Entries skipped here count neither
      // as assigned nor as unassigned.
      if (entry->transfer_contact() && entry->transfer_entry()) continue;
      if (matcher->assignAutomaticContactToEntryOnlyWithHBCIImportData(entry, true))
        ++assigned;
      else
        unassigned.append(entry);
    }
    // Also taken when each entry was skipped above: the call then ends without a question or an
    // information.
    if (unassigned.isEmpty()) return;
    QList<KvCDBasisEntry*> creatable;
    for (KvCDBasisEntry* entry : unassigned)
      if (hasImportDataToCreateContactFor(entry)) creatable.append(entry);
    if (!creatable.isEmpty()) {
      KvErrorPtr question;
      QString button;
      if (creatable.size() == 1) {
        QString info = text("_CREATE_CONTACT_AND_CONNECT_DESC");
        // QString::arg prints a warning when the text has no place marker, which a translation may
        // lack.
        if (info.contains(QStringLiteral("%1"))) info = info.arg(creatable.first()->title());
        question = KvError::questionWithInfoText(text("_CREATE_CONTACT_AND_CONNECT"), info);
        button = text("_CREATE_CONTACT");
      } else {
        question = KvError::questionWithInfoText(text("_CREATE_CONTACTS_AND_CONNECT"),
                                                 text("_CREATE_CONTACTS_AND_CONNECT_DESC"));
        button = text("_CREATE_CONTACTS");
      }
      // The question holds object IDs, not objects: the entries may be deleted before the answer.
      QVariantList ids;
      for (KvCDBasisEntry* entry : creatable) ids.append(QVariant::fromValue(entry->objectID()));
      // The action keeps this object alive until the question goes away. shared_from_this throws
      // if the object is not owned by a shared_ptr.
      std::shared_ptr<KvCAutoAssignContactManager> self = shared_from_this();
      question->addButtonWithNameTargetActionParameterObject(
          button, nullptr,
          [self](QObject*, const QVariant& parameter) {
            QList<KvCDBasisEntry*> chosen;
            // Asked for at the time of the answer, since the database may have been closed in the
            // meantime. The QPointer is null once the database object is gone.
            kvp::ManagedObjectContext* context =
                self->m_database && self->m_database->isManagedObjectContextAvailable()
                    ? self->m_database->managedObjectContext()
                    : nullptr;
            if (!context) return;
            for (const QVariant& id : parameter.toList()) {
              auto* entry = dynamic_cast<KvCDBasisEntry*>(
                  context->existingObjectWithID(id.value<kvp::ObjectID>()));
              if (entry && !entry->isDeleted()) chosen.append(entry);
            }
            self->createContactsFromEntries(chosen);
          },
          ids);
      question->addCancelButton();
      if (m_database) m_database->presentError(question);
      return;
    }
  }
  // Reached without a matcher or when none of the unassigned entries can get a contact. If at
  // least one entry was assigned, nothing is reported.
  if (error && assigned == 0)
    KvError::chainError(
        error, KvError::informationWithTitleDescription(text("_AUTO_CONTACT_ASSIGNMENT"),
                                                        text("_AUTO_CONTACT_NO_RESULT_DESC")));
}

void KvCAutoAssignContactManager::createContactsFromEntries(const QList<KvCDBasisEntry*>& entries) {
  auto* contacts =
      m_database ? dynamic_cast<KvCContactManager*>(m_database->contactManager()) : nullptr;
  KvCContactAutoAssignManager* matcher = contacts ? contacts->contactAutoAssignManager() : nullptr;
  if (!matcher || entries.isEmpty()) return;
  for (KvCDBasisEntry* entry : entries) {
    if (!entry || entry->isDeleted()) continue;
    // Matching again comes first because a contact may have appeared since the question was asked,
    // for instance one created for an earlier entry of this list with the same bank data.
    if (!matcher->assignAutomaticContactToHBCIEntry(entry))
      matcher->createContactFromEntryAndConnect(entry);
  }
}

// The details of the contacts (e-mail addresses, phone numbers, other names, addresses, bank
// accounts), one scheme for the five kinds: pairs by sync ID, then by content within the mapped
// contact, B-only details created under the mapped contact, fields merged by the winner rule or by
// asking. Details are bookkeeping of their contact: values taken from B keep B's change date
// rather than the merge's. The bank accounts keep their pairs for the transactions and rules.

#include "KvCDatabaseMergeManager.h"

#include "Localization.h"

#include "KvCDAccountRelationship.h"
#include "KvCDAddress.h"
#include "KvCDContact.h"
#include "KvCDContactOtherName.h"
#include "KvCDEmail.h"
#include "KvCDPhoneNumber.h"

#include "ManagedObject.h"
#include "ManagedObjectContext.h"

#include <QtCore/QHash>
#include <QtGui/QImage>

#include <algorithm>
#include <functional>

namespace {

QString contactDetailText(const char* key) { return kvp::tr(key, "KvCDatabaseMerge"); }

// Wraps the pointer under the base type ManagedObject*, so a receiver has to unpack it as that
// type whatever the entity is. The variant owns nothing, and a null pointer gives a variant that
// is valid but holds null.
QVariant contactDetailObject(kvp::ManagedObject* object) {
  return QVariant::fromValue<kvp::ManagedObject*>(object);
}

// Sorting fixes the order in which candidates are tried and questions are put. Objects without an
// ID come first, and the stable sort leaves objects with equal IDs in the order they were read.
void sortDetailsBySyncID(QList<kvp::ManagedObject*>& objects) {
  std::stable_sort(objects.begin(), objects.end(),
                   [](const kvp::ManagedObject* a, const kvp::ManagedObject* b) {
                     return a->stringValue(QStringLiteral("sync_unique_id")) <
                            b->stringValue(QStringLiteral("sync_unique_id"));
                   });
}

// Equal texts that both sides have (a missing value never matches by content).
bool sameKnownText(const kvp::ManagedObject* a, const kvp::ManagedObject* b, const char* key,
                   bool lower = false) {
  // An empty text on either side ends the test, so two details that both lack a value are not
  // taken for the same one.
  QString x = a->stringValue(QLatin1String(key)), y = b->stringValue(QLatin1String(key));
  if (x.isEmpty() || y.isEmpty()) return false;
  if (lower) {
    x = x.toLower();
    y = y.toLower();
  }
  return x == y;
}

// An equal IBAN is enough alone. Otherwise account number and bank number must both agree, and the
// country can only speak against the match: countries 1 and 2 keep two equal numbers apart, while
// 1 and a missing country still match.
bool sameBankAccount(const kvp::ManagedObject* a, const kvp::ManagedObject* b) {
  if (sameKnownText(a, b, "iban_clean", true)) return true;
  if (!sameKnownText(a, b, "account_id_clean", true) || !sameKnownText(a, b, "bank_id_clean", true))
    return false;
  const QVariant countryA = a->primitiveValueForKey(QStringLiteral("country"));
  const QVariant countryB = b->primitiveValueForKey(QStringLiteral("country"));
  return countryA.isNull() || countryB.isNull() || countryA.toLongLong() == countryB.toLongLong();
}

}  // namespace

// One kind of detail: what matches by content, what is merged and how each field is asked.
struct KvCDatabaseMergeManager::ContactDetailKind {
  // Decides what the two sides of a question are: the managed objects themselves, the raw field
  // texts, or the texts that guiText makes of the two details.
  enum class Shown { Details, Texts, GuiTexts };
  struct Field {
    const char* key;
    const char* cleanKey;  // taken together with the field, or null
    const char* question;
    const char* highlight;
    Shown shown;
    bool integer = false;             // compared as numbers, missing as 0
    bool formatWithName = false;      // the question names A's contact
    const char* formatKey = nullptr;  // the question names this value of A's detail
  };
  const char* entity;
  // Also decides where the pairs are kept: with true they go into the member
  // mappedContactAccountRelations, with false into a table local to the call. Setting it for a
  // second kind would mix that kind's pairs into the bank account table.
  bool intoTrash;  // deleted at the end of the merge rather than at once
  // Called with A's detail first and B's second, and only for details whose contacts are already
  // mapped to each other, so it need not compare the contacts.
  std::function<bool(const kvp::ManagedObject*, const kvp::ManagedObject*)> sameContent;
  // The order here is the order in which the fields are compared, asked and written.
  QList<Field> fields;
  // Values for a detail that is newly created in A. Clean forms must be listed as well, because
  // cleanKey is used only when fields of a pair are merged. Contact, sync ID and change date are
  // set separately.
  QStringList copiedKeys;
  // Needed as soon as one field is shown as GuiTexts, since it is then called without a test for
  // an empty function.
  std::function<QString(kvp::ManagedObject*)> guiText;
};

// Needs mappedContacts to be filled already, because content matching and creation both go through
// the contact's partner. The result is false only if one of the three reads at the start fails; a
// cancelled thread ends the work early but still returns true, so the caller has to look at the
// cancellation itself.
bool KvCDatabaseMergeManager::mergeContactDetailsOfKindWithError(const ContactDetailKind& kind,
                                                                 KvErrorPtr* error) {
  const QString entity = QLatin1String(kind.entity);
  const QString idKey = QStringLiteral("sync_unique_id");
  const QString stampKey = QStringLiteral("sync_last_change_date");
  auto objectsB = allObjectsOfEntityNamedOfMocWithError(entity, m_mocB.get(), error);
  if (!objectsB) return false;
  auto working = allObjectsOfEntityNamedOfMocWithError(entity, m_mocA.get(), error);
  if (!working) return false;
  const auto deleted = deletedSyncIDsForKindWithError(entity, error);
  if (!deleted) return false;
  sortDetailsBySyncID(*objectsB);
  sortDetailsBySyncID(*working);

  if (!deleted->isEmpty()) {
    // Runs backwards so that removeAt does not shift the indexes still to be visited. Leaving the
    // working list also keeps a deleted detail from being paired further down.
    for (qsizetype i = working->size() - 1; i >= 0; --i) {
      kvp::ManagedObject* object = working->at(i);
      if (!deleted->contains(object->stringValue(idKey))) continue;
      working->removeAt(i);
      if (kind.intoTrash)
        contactObjectsToDelete.insert(object);
      else
        m_mocA->deleteObject(object);
    }
  }
  // Comes after the deletions, which must take effect even if B has no detail of this kind.
  if (objectsB->isEmpty()) return true;

  // Holds the details of A that are still free. Each pair takes its entry out, which keeps the
  // pairing one to one. With a duplicate ID the last object in sort order stays; the others, like
  // objects without an ID, are not available for any pairing.
  QHash<QString, kvp::ManagedObject*> byID;
  for (kvp::ManagedObject* object : std::as_const(*working)) {
    const QString id = object->stringValue(idKey);
    if (!id.isEmpty()) byID.insert(id, object);
  }
  const bool keepsPairs = kind.intoTrash;
  ObjectMapTable ownPairs;
  // A reference, so that the steps below fill the member table or the local one with the same
  // code.
  ObjectMapTable& pairs = keepsPairs ? mappedContactAccountRelations : ownPairs;

  QList<kvp::ManagedObject*> unmatched;
  for (kvp::ManagedObject* b : std::as_const(*objectsB)) {
    const QString id = b->stringValue(idKey);
    // The ID match comes before the contact is looked at, so a detail is paired even if it hangs
    // under different contacts on the two sides.
    if (!id.isEmpty() && byID.contains(id)) {
      pairs.setObjectForKey(byID.take(id), b);
      continue;
    }
    kvp::ManagedObject* contactB = b->relatedObject(QStringLiteral("contact"));
    // A detail goes on only if it has an ID, was not deleted and belongs to a mapped contact.
    // Without the second condition a deleted detail would come back from B; without the third
    // there would be no contact in A to put it under.
    if (!id.isEmpty() && !deleted->contains(id) && contactB &&
        mappedContacts.objectForKey(contactB))
      unmatched << b;
  }
  const auto contactInA = [&](kvp::ManagedObject* b) -> kvp::ManagedObject* {
    const auto mapped = mappedContacts.objectForKey(b->relatedObject(QStringLiteral("contact")));
    return mapped ? *mapped : nullptr;
  };

  // Content: only among the details of the contact that B's contact maps to.
  if (!unmatched.isEmpty() && !isThreadCancelled() && !byID.isEmpty()) {
    // Grouping by contact limits the comparison to the few details of one contact instead of all
    // details of A.
    QHash<kvp::ManagedObject*, QList<kvp::ManagedObject*>> openByContact;
    // Comparing the pointer, not just the ID, leaves out details already paired, those without an
    // ID and those displaced in byID by a duplicate.
    for (kvp::ManagedObject* a : std::as_const(*working))
      if (byID.value(a->stringValue(idKey)) == a)
        openByContact[a->relatedObject(QStringLiteral("contact"))].append(a);
    // The index moves on only when nothing was found; after a match removeAt puts the next detail
    // at the same position.
    for (qsizetype i = 0; i < unmatched.size();) {
      kvp::ManagedObject* b = unmatched.at(i);
      // For a contact without free details the subscript creates an empty list, and the search
      // ends at once.
      QList<kvp::ManagedObject*>& candidates = openByContact[contactInA(b)];
      const auto found =
          std::find_if(candidates.begin(), candidates.end(),
                       [&](kvp::ManagedObject* a) { return kind.sameContent(a, b); });
      if (found == candidates.end()) {
        ++i;
        continue;
      }
      pairs.setObjectForKey(*found, b);
      // Has to come before the erase, which invalidates the iterator. Using up the candidate
      // matters for repeated content: if B has the same e-mail twice and A once, the first takes
      // A's object and the second is created as a new one.
      byID.remove((*found)->stringValue(idKey));
      candidates.erase(found);
      unmatched.removeAt(i);
    }
  }

  if (!unmatched.isEmpty() && !isThreadCancelled()) {
    for (kvp::ManagedObject* b : std::as_const(unmatched)) {
      kvp::ManagedObject* contactA = contactInA(b);
      if (!contactA) continue;
      kvp::ManagedObject* copy = m_mocA->insertNewObjectForEntityForName(entity);
      if (!copy) continue;
      // The fields are written first, then contact, ID and change date, so no earlier step can
      // replace B's date. Keeping B's ID lets a later merge pair the two by ID.
      for (const QString& key : kind.copiedKeys)
        copy->setPrimitiveValueForKey(b->primitiveValueForKey(key), key);
      copy->setRelatedObject(QStringLiteral("contact"), contactA);
      copy->setPrimitiveValueForKey(b->primitiveValueForKey(idKey), idKey);
      copy->setPrimitiveValueForKey(b->primitiveValueForKey(stampKey), stampKey);
      // Recorded so that the kept table also covers created bank accounts. The field loop below
      // then visits them too, but finds equal values and asks nothing.
      if (keepsPairs) pairs.setObjectForKey(copy, b);
    }
  }

  if (pairs.count() > 0 && !isThreadCancelled()) {
    // Walks the sorted list rather than the table, so the questions come in a fixed order.
    for (kvp::ManagedObject* b : std::as_const(*objectsB)) {
      const auto mapped = pairs.objectForKey(b);
      if (!mapped) continue;
      kvp::ManagedObject* a = *mapped;
      // One decision for the whole pair, made before a field is written: B as winner overwrites
      // every differing field, A as winner keeps them all, and null means that each differing
      // field is asked.
      kvp::ManagedObject* w = winnerObjectForSyncDateAObjectAAndSyncDateBObjectB(
          a->dateValue(stampKey), a, b->dateValue(stampKey), b);
      auto* contactA = dynamic_cast<KvCDContact*>(a->relatedObject(QStringLiteral("contact")));
      // The outer optional tells whether the picture was looked for, the inner one whether there
      // is one. So it is loaded at most once for a pair, even if several fields are asked, and not
      // at all if no question needs it.
      std::optional<std::optional<QVariantMap>> info;
      const auto imageInfo = [&]() -> std::optional<QVariantMap> {
        if (!info) {
          info.emplace();
          const QString name =
              contactA ? contactA->stringValue(QStringLiteral("image_name")) : QString();
          if (!name.isEmpty() && !name.startsWith('#')) {
            const QImage image = contactImageNamed(name);
            if (!image.isNull()) *info = QVariantMap{{QStringLiteral("contactAImage"), image}};
          }
        }
        return *info;
      };
      for (const ContactDetailKind::Field& field : kind.fields) {
        if (isThreadCancelled()) break;
        const QString key = QLatin1String(field.key);
        // As integers a missing value and 0 are equal. As texts a null and an empty QString are
        // equal too, so neither case leads to a question.
        const bool differ = field.integer ? a->integerValue(key) != b->integerValue(key)
                                          : a->stringValue(key) != b->stringValue(key);
        if (!differ) continue;
        bool take = w == b;
        if (!w) {
          const bool aboutType = field.shown == ContactDetailKind::Shown::GuiTexts;
          QString question = contactDetailText(field.question);
          // The contact's name goes before formatKey, so a field should set only one of the two.
          if (field.formatWithName)
            question = question.arg(contactA ? contactA->representation_name_with_other_names()
                                             : QString());
          else if (field.formatKey)
            question = question.arg(a->stringValue(QLatin1String(field.formatKey)));
          QVariant shownA, shownB;
          switch (field.shown) {
            case ContactDetailKind::Shown::Details:
              shownA = contactDetailObject(a);
              shownB = contactDetailObject(b);
              break;
            case ContactDetailKind::Shown::Texts:
              shownA = a->stringValue(key);
              shownB = b->stringValue(key);
              break;
            case ContactDetailKind::Shown::GuiTexts:
              shownA = kind.guiText(a);
              shownB = kind.guiText(b);
              break;
          }
          // The type questions of bank accounts and addresses name the contact in their text
          // and show the detail itself as context.
          const bool namesContact = aboutType && field.formatWithName;
          // Both sides cannot be kept, as a detail has one value for each field. Any answer other
          // than AnswerTakeB leaves A's value as it is.
          take =
              askTheUserAboutConflictObjectsObjectAObjectBAllowBothPropertyToHighlightUserDictContextObject(
                  question, shownA, shownB, false, QLatin1String(field.highlight),
                  namesContact ? std::nullopt : imageInfo(),
                  namesContact ? contactDetailObject(a) : contactDetailObject(contactA)) ==
              AnswerTakeB;
        }
        if (!take) continue;
        a->setValueForKey(b->primitiveValueForKey(key), key);
        // The clean form has to follow its field. If iban were taken without iban_clean,
        // sameBankAccount would go on comparing the old number.
        if (field.cleanKey)
          a->setValueForKey(b->primitiveValueForKey(QLatin1String(field.cleanKey)),
                            QLatin1String(field.cleanKey));
      }
      // Done for each pair reached, whether or not a field changed, and it only moves A's date
      // forward: 10:00 in A and 12:00 in B gives 12:00, the reverse leaves 12:00. A's date is read
      // again here because fields may have been written since the winner was chosen.
      const QDateTime dateA = a->dateValue(stampKey), dateB = b->dateValue(stampKey);
      if (dateB.isValid() && (!dateA.isValid() || dateA < dateB))
        a->setValueForKey(dateB, stampKey);
      if (isThreadCancelled()) break;
    }
  }
  // Comes last because B's values are read until the fields are merged. It covers all of B's
  // details, the unpaired ones too, and also runs after a cancellation.
  for (kvp::ManagedObject* b : std::as_const(*objectsB)) m_mocB->refreshObject(b, false);
  return true;
}

bool KvCDatabaseMergeManager::mergeEmailsWithError(KvErrorPtr* error) {
  using Kind = ContactDetailKind;
  // Built once and shared by all calls, which works because the functions capture nothing and the
  // description holds no state of a merge.
  static const Kind kind{
      "Email",
      false,
      [](const kvp::ManagedObject* a, const kvp::ManagedObject* b) {
        // The type counts as well: the same address once as private and once as business is not
        // one detail by content, so B's is created beside A's.
        return sameKnownText(a, b, "email") && sameKnownText(a, b, "email_type");
      },
      {{"email", nullptr, "_CONTACT_CONFLICT_EMAIL_EMAILSTRING", "emails", Kind::Shown::Texts},
       {"email_type", nullptr, "_CONTACT_CONFLICT_EMAIL_TYPE", "emails", Kind::Shown::GuiTexts,
        false, false, "email"}},
      {"email", "email_type"},
      [](kvp::ManagedObject* o) {
        // An object of another class gives an empty text in the question instead of a failed
        // access.
        auto* e = dynamic_cast<KvCDEmail*>(o);
        return e ? e->email_type_for_gui() : QString();
      }};
  return mergeContactDetailsOfKindWithError(kind, error);
}

bool KvCDatabaseMergeManager::mergePhoneNumbersWithError(KvErrorPtr* error) {
  using Kind = ContactDetailKind;
  static const Kind kind{
      "PhoneNumber",
      false,
      [](const kvp::ManagedObject* a, const kvp::ManagedObject* b) {
        // Numbers are compared as they were written, so "01 23" and "0123" do not match by
        // content.
        return sameKnownText(a, b, "number") && sameKnownText(a, b, "number_type");
      },
      {{"number", nullptr, "_CONTACT_CONFLICT_PHONE_NUMBER", "phone_numbers", Kind::Shown::Texts},
       {"number_type", nullptr, "_CONTACT_CONFLICT_PHONE_TYPE", "phone_numbers",
        Kind::Shown::GuiTexts, false, false, "number"}},
      {"number", "number_type"},
      [](kvp::ManagedObject* o) {
        auto* p = dynamic_cast<KvCDPhoneNumber*>(o);
        return p ? p->number_type_for_gui() : QString();
      }};
  return mergeContactDetailsOfKindWithError(kind, error);
}

bool KvCDatabaseMergeManager::mergeOtherNamesWithError(KvErrorPtr* error) {
  using Kind = ContactDetailKind;
  static const Kind kind{
      "ContactOtherName",
      false,
      [](const kvp::ManagedObject* a, const kvp::ManagedObject* b) {
        // Case matters here, unlike in the contact matching, which lowers other names before it
        // compares them.
        return sameKnownText(a, b, "name") && sameKnownText(a, b, "name_type");
      },
      {{"name", nullptr, "_CONTACT_CONFLICT_OTHER_NAME_NAME", "other_names", Kind::Shown::Texts},
       {"name_type", nullptr, "_CONTACT_CONFLICT_OTHER_NAME_TYPE", "other_names",
        Kind::Shown::GuiTexts, false, false, "name"}},
      {"name", "name_type"},
      [](kvp::ManagedObject* o) {
        auto* n = dynamic_cast<KvCDContactOtherName*>(o);
        return n ? n->name_type_for_gui() : QString();
      }};
  return mergeContactDetailsOfKindWithError(kind, error);
}

bool KvCDatabaseMergeManager::mergeAddressesWithError(KvErrorPtr* error) {
  using Kind = ContactDetailKind;
  static const Kind kind{
      "Address",
      false,
      [](const kvp::ManagedObject* a, const kvp::ManagedObject* b) {
        // All six parts must be present and equal, so an address without a state, for example, can
        // be paired by ID only.
        for (const char* key : {"street", "city", "zip", "state", "country", "address_type"})
          if (!sameKnownText(a, b, key)) return false;
        return true;
      },
      {{"country", nullptr, "_CONTACT_CONFLICT_ADDRESS_COUNTRY", "country", Kind::Shown::Details},
       {"state", nullptr, "_CONTACT_CONFLICT_ADDRESS_STATE", "state", Kind::Shown::Details},
       {"city", nullptr, "_CONTACT_CONFLICT_ADDRESS_CITY", "city", Kind::Shown::Details},
       {"street", nullptr, "_CONTACT_CONFLICT_ADDRESS_STREET", "street", Kind::Shown::Details},
       {"zip", nullptr, "_CONTACT_CONFLICT_ADDRESS_ZIP", "zip", Kind::Shown::Details},
       {"address_type", nullptr, "_CONTACT_CONFLICT_ADDRESS_TYPE", "address_type",
        Kind::Shown::GuiTexts, false, true}},
      {"street", "zip", "state", "city", "country", "address_type"},
      [](kvp::ManagedObject* o) {
        auto* address = dynamic_cast<KvCDAddress*>(o);
        return address ? address->address_type_for_gui() : QString();
      }};
  return mergeContactDetailsOfKindWithError(kind, error);
}

// The one kind with intoTrash set: deleted accounts are collected in contactObjectsToDelete, and
// pairs and created copies stay in mappedContactAccountRelations after the call. Country is the
// one field compared as an integer.
bool KvCDatabaseMergeManager::mergeContactAccountRelationsWithError(KvErrorPtr* error) {
  using Kind = ContactDetailKind;
  static const Kind kind{
      "AccountRelationship",
      true,
      &sameBankAccount,
      {{"iban", "iban_clean", "_CONTACT_CONFLICT_ACCOUNT_IBAN", "iban", Kind::Shown::Details},
       {"bic", "bic_clean", "_CONTACT_CONFLICT_ACCOUNT_BIC", "bic", Kind::Shown::Details},
       {"account_id", "account_id_clean", "_CONTACT_CONFLICT_ACCOUNT_ACCOUNT_ID", "account_id",
        Kind::Shown::Details},
       {"bank_id", "bank_id_clean", "_CONTACT_CONFLICT_ACCOUNT_BANK_ID", "bank_id",
        Kind::Shown::Details},
       {"bank_name", nullptr, "_CONTACT_CONFLICT_ACCOUNT_BANK_NAME", "bank_name",
        Kind::Shown::Details},
       {"country", nullptr, "_CONTACT_CONFLICT_ACCOUNT_COUNTRY", "country", Kind::Shown::Details,
        true},
       {"account_relationship_type", nullptr, "_CONTACT_CONFLICT_ACCOUNT_TYPE",
        "account_relationship_type", Kind::Shown::GuiTexts, false, true}},
      {"bank_name", "bank_id", "bank_id_clean", "account_id", "account_id_clean", "bic",
       "bic_clean", "iban", "iban_clean", "country", "account_relationship_type"},
      [](kvp::ManagedObject* o) {
        auto* relation = dynamic_cast<KvCDAccountRelationship*>(o);
        return relation ? relation->account_relationship_type_for_gui() : QString();
      }};
  return mergeContactDetailsOfKindWithError(kind, error);
}

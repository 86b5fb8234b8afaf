// Which contact of A each contact of B is: by sync ID within one family; otherwise by a bank
// account, e-mail address, phone number or other name that only these two contacts have, then by
// name and nickname, always confirmed by the user. B contacts without a partner are copied into
// A with B's identity and change date, so that a later merge of the same pair matches them by ID.

#include "KvCDatabaseMergeManager.h"

#include "Localization.h"

#include "ManagedObject.h"
#include "ManagedObjectContext.h"

#include <QtCore/QHash>
#include <QtGui/QImage>

#include <algorithm>

namespace {

QString contactMatchText(const char* key) { return kvp::tr(key, "KvCDatabaseMerge"); }

QVariant contactMatchObject(kvp::ManagedObject* object) {
  return QVariant::fromValue<kvp::ManagedObject*>(object);
}

// A name that starts with '#' does not stand for a picture file, so no image is requested for it.
bool isContactPictureName(const QString& name) { return !name.isEmpty() && !name.startsWith('#'); }

// Gives candidates and questions a fixed order. Contacts without an ID come first, and equal IDs
// keep the order in which they were read.
void sortContactsBySyncID(QList<kvp::ManagedObject*>& objects) {
  std::stable_sort(objects.begin(), objects.end(),
                   [](const kvp::ManagedObject* a, const kvp::ManagedObject* b) {
                     return a->stringValue(QStringLiteral("sync_unique_id")) <
                            b->stringValue(QStringLiteral("sync_unique_id"));
                   });
}

// A lower-cased name part; none stays none (an empty text is not a missing one).
std::optional<QString> loweredPart(const kvp::ManagedObject* contact, const char* key) {
  // Three tests are needed because a valid variant can still hold a null QString. An empty text
  // passes them and gives "", which sameNamePart keeps apart from a missing part.
  const QVariant value = contact->primitiveValueForKey(QLatin1String(key));
  if (!value.isValid() || value.isNull() || value.toString().isNull()) return std::nullopt;
  return value.toString().toLower();
}

// One usable key of a contact's detail for the unique-key tests.
struct ContactMatchKey {
  QString value;
  std::optional<qint64> country;  // bank account numbers only
};

// The values 0 to 4 are also indexes into the holder arrays of the matching, so a new test needs
// larger arrays and an entry in kKeyTests. The order there runs through the bank accounts first.
enum ContactMatchTest { MatchIBAN, MatchAccountNumber, MatchEmail, MatchPhone, MatchOtherName };

// Used both to fill the holder tables and to look up B's keys, so both sides are normalised in the
// same way. The same value can occur twice if a contact has it in two details.
QList<ContactMatchKey> contactMatchKeys(const kvp::ManagedObject* contact, ContactMatchTest test) {
  QList<ContactMatchKey> keys;
  const auto collect = [&](const char* relationship, const char* key, bool lower) {
    for (const kvp::ManagedObject* detail : contact->relatedObjects(QLatin1String(relationship))) {
      QString value = detail->stringValue(QLatin1String(key));
      if (value.isEmpty()) continue;
      keys.append({lower ? value.toLower() : value, std::nullopt});
    }
  };
  switch (test) {
    case MatchIBAN:
      collect("account_relationship", "iban_clean", false);
      break;
    case MatchAccountNumber:
      for (const kvp::ManagedObject* relation :
           contact->relatedObjects(QStringLiteral("account_relationship"))) {
        const QString account = relation->stringValue(QStringLiteral("account_id_clean"));
        const QString bank = relation->stringValue(QStringLiteral("bank_id_clean"));
        // An account number means nothing without its bank, so half a pair gives no key.
        if (account.isEmpty() || bank.isEmpty()) continue;
        const QVariant country = relation->primitiveValueForKey(QStringLiteral("country"));
        // The control character keeps the parts apart: without it "12" with "345" and "123" with
        // "45" would both become "12345". The country stays outside the value so that an unknown
        // one can still meet a known one.
        keys.append(
            {account + QChar(0x1f) + bank,
             country.isNull() ? std::nullopt : std::optional<qint64>(country.toLongLong())});
      }
      break;
    case MatchEmail:
      collect("emails", "email", false);
      break;
    case MatchPhone:
      collect("phone_numbers", "number", false);
      break;
    case MatchOtherName:
      collect("other_names", "name", true);
      break;
  }
  return keys;
}

// Who holds which key value, on one side, for one test.
struct ContactKeyHolders {
  // A contact appears once for each detail with the value, so the length of a list is not the
  // number of contacts.
  QHash<QString, QList<std::pair<kvp::ManagedObject*, std::optional<qint64>>>> byValue;

  void add(kvp::ManagedObject* contact, ContactMatchTest test) {
    for (const ContactMatchKey& key : contactMatchKeys(contact, test))
      byValue[key.value].append({contact, key.country});
  }
  // Another contact of this side holds the value; for account numbers two known countries that
  // differ keep two equal numbers apart.
  bool heldByOtherThan(const kvp::ManagedObject* contact, const ContactMatchKey& key) const {
    const auto found = byValue.constFind(key.value);
    if (found == byValue.cend()) return false;
    for (const auto& [holder, country] : *found) {
      // The contact's own entries do not count; having one number twice does not make it
      // ambiguous.
      if (holder == contact) continue;
      // Countries 1 and 2 are passed over, but 1 and unknown count as the same number, which then
      // cannot identify the contact.
      if (key.country && country && *key.country != *country) continue;
      return true;
    }
    return false;
  }
  // The one contact that holds the value, else null (none or several).
  kvp::ManagedObject* soleHolder(const QString& value) const {
    const auto found = byValue.constFind(value);
    if (found == byValue.cend()) return nullptr;
    kvp::ManagedObject* sole = nullptr;
    for (const auto& entry : *found) {
      // Only a different contact makes the value ambiguous; repeated entries of the same one are
      // accepted.
      if (sole && entry.first != sole) return nullptr;
      sole = entry.first;
    }
    return sole;
  }
};

// The texts are lowered already, so they can be compared directly; nullopt means that the contact
// has no such value.
struct ContactNames {
  bool isPerson = false;
  std::optional<QString> first, last, company, nick;
};

ContactNames contactNamesOf(const kvp::ManagedObject* contact) {
  return {contact->boolValue(QStringLiteral("is_person")), loweredPart(contact, "first_name"),
          loweredPart(contact, "last_name"), loweredPart(contact, "company_name"),
          loweredPart(contact, "nick_name")};
}

// A missing part equals only a missing one; a present part of B must equal A's.
bool sameNamePart(const std::optional<QString>& b, const std::optional<QString>& a) {
  // For example, a contact in B with only a first name does not match one in A with the same first
  // name and a last name.
  if (!b) return !a;
  return a && *a == *b;
}

}  // namespace

std::optional<QList<kvp::ManagedObject*>> KvCDatabaseMergeManager::allContactsOfMocWithError(
    kvp::ManagedObjectContext* context, KvErrorPtr* error) {
  auto contacts = allObjectsOfEntityNamedOfMocWithError(QStringLiteral("Contact"), context, error);
  if (contacts) sortContactsBySyncID(*contacts);
  return contacts;
}

QImage KvCDatabaseMergeManager::askDelegateForContactImageWithNameForDatabaseURL(
    const QString& name, const QUrl& databaseURL) {
  return askDelegateForImageOfKindWithNameForDatabaseURL(ResourceFileKind::ContactImages, name,
                                                         databaseURL);
}

std::optional<QVariantMap> KvCDatabaseMergeManager::contactImagesUserInfo(kvp::ManagedObject* a,
                                                                          kvp::ManagedObject* b) {
  // Each picture is requested with the URL of its own database, since the same file name can mean
  // different pictures there. One picture alone is enough for a result; with none the result is
  // nullopt rather than an empty map.
  QVariantMap info;
  const auto add = [&](const char* key, kvp::ManagedObject* contact, const QUrl& database) {
    if (!contact) return;
    const QString name = contact->stringValue(QStringLiteral("image_name"));
    if (!isContactPictureName(name)) return;
    const QImage image = askDelegateForContactImageWithNameForDatabaseURL(name, database);
    if (!image.isNull()) info.insert(QLatin1String(key), image);
  };
  add("contactAImage", a, m_databaseAURL);
  add("contactBImage", b, m_databaseBURL);
  if (info.isEmpty()) return std::nullopt;
  return info;
}

quint64 KvCDatabaseMergeManager::askTheUserAboutSameContactAAndContactB(kvp::ManagedObject* a,
                                                                        kvp::ManagedObject* b) {
  // A missing side counts as "not the same" without a question.
  if (!a || !b) return AnswerNotSameObject;
  return askTheUserAboutSameObjectsObjectAObjectBUserDict(
      contactMatchText("_CONTACT_SAME_CONTACTS_QUEST"), contactMatchObject(a),
      contactMatchObject(b), contactImagesUserInfo(a, b));
}

// Fills mappedContacts with B's contact as key and A's as value, which the merging of the details
// relies on. False means a failed read; the result of the matching by questions is not passed on.
bool KvCDatabaseMergeManager::buildContactsMapTableWithWithBCContactsWithError(
    const QList<kvp::ManagedObject*>& contactsB, KvErrorPtr* error) {
  auto candidates = allContactsOfMocWithError(m_mocA.get(), error);
  if (!candidates) return false;
  const auto deleted = deletedSyncIDsForKindWithError(QStringLiteral("Contact"), error);
  if (!deleted) return false;
  if (!deleted->isEmpty()) {
    // Backwards, because removeAt shifts what follows. A deleted contact leaves the candidates so
    // that it is not offered as a partner, and is only collected here for its later deletion.
    for (qsizetype i = candidates->size() - 1; i >= 0; --i) {
      kvp::ManagedObject* candidate = candidates->at(i);
      if (deleted->contains(candidate->stringValue(QStringLiteral("sync_unique_id")))) {
        candidates->removeAt(i);
        contactObjectsToDelete.insert(candidate);
      }
    }
  }
  // Cleared after the reads, so a failed read leaves the earlier table, but before the test for an
  // empty B, so that no old pairs survive it.
  mappedContacts.removeAllObjects();
  if (contactsB.isEmpty()) return true;
  // Between unrelated databases IDs prove nothing, so all contacts go through the questions,
  // including those of A without an ID.
  if (m_isMergeOfCompleteDifferentDatabases) {
    fillMapTableWithNameAndAccountRelationMappingForContactsAAndContactsB(*candidates, contactsB);
    return true;
  }
  QHash<QString, kvp::ManagedObject*> byID;
  for (kvp::ManagedObject* candidate : std::as_const(*candidates)) {
    const QString id = candidate->stringValue(QStringLiteral("sync_unique_id"));
    if (!id.isEmpty()) byID.insert(id, candidate);
  }
  QList<kvp::ManagedObject*> unmatched;
  for (kvp::ManagedObject* b : contactsB) {
    const QString id = b->stringValue(QStringLiteral("sync_unique_id"));
    // Taking the entry out keeps one contact of A from getting two partners. A contact of B whose
    // ID was deleted is neither matched nor passed on, otherwise it would be copied back into A.
    if (!id.isEmpty() && byID.contains(id))
      mappedContacts.setObjectForKey(byID.take(id), b);
    else if (!deleted->contains(id))
      unmatched << b;
  }
  // A hash returns its values in no fixed order, so they are sorted again before questions are
  // asked. Contacts of A without an ID are not in it and take no part in the matching here.
  QList<kvp::ManagedObject*> left = byID.values();
  sortContactsBySyncID(left);
  // A cancelled matching leaves the rest unmapped; the engine sees the cancelled thread.
  fillMapTableWithNameAndAccountRelationMappingForContactsAAndContactsB(left, unmatched);
  return true;
}

// Tries the five keys for each contact of B, then name, then nickname, and copies the contact if
// all fail. False means cancelled or ended by an answer; pairs and copies made until then remain.
bool KvCDatabaseMergeManager::fillMapTableWithNameAndAccountRelationMappingForContactsAAndContactsB(
    const QList<kvp::ManagedObject*>& contactsA, const QList<kvp::ManagedObject*>& contactsB) {
  // The list keeps the order for the name tests, the set answers quickly whether a contact is
  // still free. Both must lose a partner together.
  QList<kvp::ManagedObject*> openA = contactsA;
  QSet<kvp::ManagedObject*> isOpen(contactsA.cbegin(), contactsA.cend());

  // The key tables are made once: the tests only look values up, so the matching grows with the
  // number of details, not with the product of the two sides.
  constexpr ContactMatchTest kKeyTests[] = {MatchIBAN, MatchAccountNumber, MatchEmail, MatchPhone,
                                            MatchOtherName};
  // Made from the full lists and not changed afterwards. A value that two contacts of A share
  // therefore stays ambiguous even when one of them has found its partner.
  ContactKeyHolders holdersB[5], holdersA[5];
  for (const ContactMatchTest test : kKeyTests) {
    for (kvp::ManagedObject* b : contactsB) holdersB[test].add(b, test);
    for (kvp::ManagedObject* a : contactsA) holdersA[test].add(a, test);
  }
  // The name tests go through A's free contacts again for each contact of B, so A's names are read
  // and lowered only once.
  QHash<kvp::ManagedObject*, ContactNames> namesA;
  for (kvp::ManagedObject* a : contactsA) namesA.insert(a, contactNamesOf(a));

  // Ended stands for an answer that is neither "same" nor "not the same"; it stops the whole
  // matching, while NotFound only leads to the next test.
  enum class Outcome { Found, NotFound, Ended };
  // Set by both tests below and meaningful only together with Found.
  kvp::ManagedObject* partner = nullptr;

  const auto byUniqueKey = [&](kvp::ManagedObject* b, ContactMatchTest test) {
    kvp::ManagedObject* remembered = nullptr;
    for (const ContactMatchKey& key : contactMatchKeys(b, test)) {
      // If another contact of B has the value too, it cannot tell which of them belongs to A's
      // contact.
      if (holdersB[test].heldByOtherThan(b, key)) continue;
      kvp::ManagedObject* a = holdersA[test].soleHolder(key.value);
      // The tables still list contacts that have been matched, so the sole holder may no longer be
      // free.
      if (!a || !isOpen.contains(a)) continue;
      const quint64 answer = askTheUserAboutSameContactAAndContactB(a, b);
      if (answer == AnswerNotSameObject) continue;
      if (answer != AnswerSameObject) return Outcome::Ended;
      // Account numbers look on through B's other accounts; a later "same" has the last word.
      remembered = a;
      if (test != MatchAccountNumber) break;
    }
    // Set only after the loop: if a later account question ends the matching, a pair confirmed
    // before it is dropped.
    partner = remembered;
    return remembered ? Outcome::Found : Outcome::NotFound;
  };
  const auto byName = [&](kvp::ManagedObject* b, bool nickname) {
    const ContactNames nb = contactNamesOf(b);
    if (nickname) {
      // Without this test an empty nickname would match each contact whose nickname is empty as
      // well.
      if (!nb.nick || nb.nick->isEmpty()) return Outcome::NotFound;
    } else if (nb.isPerson ? (nb.first.value_or(QString()).isEmpty() &&
                              nb.last.value_or(QString()).isEmpty())
                           : nb.company.value_or(QString()).isEmpty()) {
      return Outcome::NotFound;
    }
    for (kvp::ManagedObject* a : std::as_const(openA)) {
      const ContactNames& na = namesA[a];
      // A person and a company are not compared, even if the nickname is the same.
      if (na.isPerson != nb.isPerson) continue;
      // For persons both parts must agree, missing ones included: a last name of "" against a
      // missing one does not qualify. Company and nickname need a value on both sides.
      bool qualifies;
      if (nickname)
        qualifies = na.nick && *na.nick == *nb.nick;
      else if (nb.isPerson)
        qualifies = sameNamePart(nb.first, na.first) && sameNamePart(nb.last, na.last);
      else
        qualifies = na.company && *na.company == *nb.company;
      if (!qualifies) continue;
      // Several contacts can have the same name, so each one that qualifies is asked in turn until
      // one is confirmed.
      const quint64 answer = askTheUserAboutSameContactAAndContactB(a, b);
      if (answer == AnswerNotSameObject) continue;
      if (answer != AnswerSameObject) return Outcome::Ended;
      partner = a;
      return Outcome::Found;
    }
    return Outcome::NotFound;
  };

  for (kvp::ManagedObject* b : contactsB) {
    if (isThreadCancelled()) return false;
    // With no free contact left in A there is nothing to ask, so the rest of B is copied. The
    // cancellation is tested first so that this copying stops as well.
    if (openA.isEmpty()) {
      copyContactIntoDatabaseA(b);
      continue;
    }
    Outcome outcome = Outcome::NotFound;
    partner = nullptr;
    // The first test that finds a partner or ends the matching is the last one run for this
    // contact.
    for (const ContactMatchTest test : kKeyTests) {
      outcome = byUniqueKey(b, test);
      if (outcome != Outcome::NotFound) break;
    }
    if (outcome == Outcome::NotFound) outcome = byName(b, false);
    if (outcome == Outcome::NotFound) outcome = byName(b, true);
    // This contact and those after it stay without an entry in mappedContacts and are not copied
    // either.
    if (outcome == Outcome::Ended) return false;
    if (outcome == Outcome::Found) {
      // Taking the partner out of both collections before the next contact keeps the mapping one
      // to one.
      if (isOpen.remove(partner)) {
        openA.removeOne(partner);
        mappedContacts.setObjectForKey(partner, b);
      }
      continue;
    }
    copyContactIntoDatabaseA(b);
  }
  return true;
}

// Returns null without a map entry if the contact cannot be created; a detail that cannot be
// created is skipped and the rest is still copied.
kvp::ManagedObject* KvCDatabaseMergeManager::copyContactIntoDatabaseA(kvp::ManagedObject* b) {
  kvp::ManagedObject* created = m_mocA->insertNewObjectForEntityForName(QStringLiteral("Contact"));
  if (!created) return nullptr;
  const auto copyValues = [](kvp::ManagedObject* to, const kvp::ManagedObject* from,
                             std::initializer_list<const char*> keys) {
    for (const char* key : keys)
      to->setPrimitiveValueForKey(from->primitiveValueForKey(QLatin1String(key)),
                                  QLatin1String(key));
  };
  // The change date is left out on purpose of this list and written at the end.
  copyValues(created, b,
             {"sync_unique_id", "addressbook_sync", "color", "comment", "company_name",
              "first_name", "image_name", "is_person", "keywords", "last_name", "name_prefix",
              "name_suffix", "nick_name", "unique_id"});
  // The key lists only refer to arrays that live as long as the table below, so an entry must not
  // be kept beyond this function.
  struct DetailCopy {
    const char* relationship;
    const char* entity;
    std::initializer_list<const char*> keys;
  };
  // The keys are the same as the copiedKeys in the merging of the details. A new property has to
  // be added in both places, or it is lost on one of the two ways into A.
  const DetailCopy details[] = {
      {"account_relationship",
       "AccountRelationship",
       {"account_id", "account_id_clean", "account_relationship_type", "bank_id", "bank_id_clean",
        "bank_name", "bic", "bic_clean", "country", "iban", "iban_clean"}},
      {"other_names", "ContactOtherName", {"name", "name_type"}},
      {"addresses", "Address", {"address_type", "city", "country", "state", "street", "zip"}},
      {"emails", "Email", {"email", "email_type"}},
      {"phone_numbers", "PhoneNumber", {"number", "number_type"}},
  };
  for (const DetailCopy& kind : details) {
    for (kvp::ManagedObject* detail : b->relatedObjects(QLatin1String(kind.relationship))) {
      kvp::ManagedObject* copy =
          m_mocA->insertNewObjectForEntityForName(QLatin1String(kind.entity));
      if (!copy) continue;
      copyValues(copy, detail, kind.keys);
      // With B's ID the copy can be recognised as the partner of B's detail.
      copyValues(copy, detail, {"sync_unique_id"});
      copy->setRelatedObject(QStringLiteral("contact"), created);
      // Written after the contact is set, so that setting it cannot leave another date.
      copyValues(copy, detail, {"sync_last_change_date"});
    }
  }
  // Follows the details, so that attaching them to the contact cannot replace B's date.
  copyValues(created, b, {"sync_last_change_date"});
  // A copied contact is mapped like a matched one, so B's references to it can be resolved; the
  // set beside it tells the two cases apart.
  mappedContacts.setObjectForKey(created, b);
  addedContactsInDatabaseA.insert(created);
  return created;
}

// The contact manager's bank relations: clean forms, changes, the same-account rule, merging
// duplicates and the searches offered while typing.
#include "KvCContactManager.h"

#include "KvCDAccountRelationship.h"
#include "KvCDBankDetailServices.h"
#include "KvCDBasisEntry.h"
#include "KvCDContact.h"
#include "KvCTransactionsManager.h"

#include "FetchRequest.h"
#include "ManagedObjectContext.h"
#include "StoreError.h"
#include "KvCContactServicesInterface.h"

#include <QtCore/QLocale>

namespace {

const QString kRelationsKeyPath = QStringLiteral("account_relationships");

// Without installed bank services no IBAN counts as valid, so callers fall back to their other
// rules instead of trusting an unchecked number.
bool isValidIBAN(const KvCDBankDetailServices* services, const QString& iban) {
  return services && !iban.isEmpty() && services->isValidIBAN(iban);
}

bool isValidBIC(const KvCDBankDetailServices* services, const QString& bic) {
  return services && !bic.isEmpty() && services->isValidBIC(bic);
}

}  // namespace

// Drops whitespace at any position, not only at the ends: "DE89 3704 0044" becomes "DE8937040044".
// The clean forms and the search texts both pass through here, which is what makes them
// comparable.
QString KvCContactManager::filterStringWithoutWhitespacesAndNewlinesFor(const QString& text) {
  QString result;
  result.reserve(text.size());
  for (const QChar c : text)
    if (!c.isSpace()) result.append(c);
  return result;
}

QString KvCContactManager::workLabel() { return QStringLiteral("work"); }

// Null means "not given", while an empty but non-null string is stored. A bank name alone doesn't
// create a relation, but a country alone does. Returns nullptr when nothing usable is given, the
// contact is null or has no context, or the insert fails.
KvCDAccountRelationship*
KvCContactManager::addAccountRelationshipWithBankIDAccountIDBankNameBICIBANCountryTypeForContact(
    const QString& bankID, const QString& accountID, const QString& bankName, const QString& bic,
    const QString& iban, const std::optional<KvCContactCountry>& country, const QString& type,
    KvCDContact* contact) {
  if (!contact) return nullptr;
  if (bankID.isNull() && accountID.isNull() && bic.isNull() && iban.isNull() && !country &&
      type.isNull())
    return nullptr;
  kvp::ManagedObjectContext* context = contact->managedObjectContext();
  if (!context) return nullptr;
  auto* relation =
      context->insertNewObject<KvCDAccountRelationship>(QStringLiteral("AccountRelationship"));
  if (!relation) return nullptr;
  if (!bankID.isNull()) {
    // The typed form is kept for display beside a clean form for comparing and searching. The two
    // must be set together, or searches would go on finding the old number.
    relation->setBank_id(bankID);
    relation->setBank_id_clean(filterStringWithoutWhitespacesAndNewlinesFor(bankID));
  }
  if (!accountID.isNull()) {
    relation->setAccount_id(accountID);
    relation->setAccount_id_clean(filterStringWithoutWhitespacesAndNewlinesFor(accountID));
  }
  relation->setBank_name(bankName);
  if (!bic.isNull()) {
    relation->setBic(bic);
    relation->setBic_clean(filterStringWithoutWhitespacesAndNewlinesFor(bic).toUpper());
  }
  if (!iban.isNull()) {
    relation->setIban(iban);
    relation->setIban_clean(filterStringWithoutWhitespacesAndNewlinesFor(iban).toUpper());
  }
  // Code 0 stands for "no country", so the attribute is left unset.
  if (country && country->hbci_code != 0) relation->setCountry(country->hbci_code);
  // Only a null type becomes "work"; an empty one is stored as given.
  relation->setAccount_relationship_type(type.isNull() ? workLabel() : type);
  relation->setContact(contact);
  // Remembered because the store doesn't know these clean forms yet; relationsMatchingCleanForms
  // looks through this set besides the saved rows.
  m_relationsWithUnsavedCleanForms.insert(relation);
  guiUpdateContactKeyPath(contact, kRelationsKeyPath);
  return relation;
}

// Changes only what is given: a null string leaves its field alone, an empty non-null one
// overwrites it. Unlike when adding, a bank name alone is enough here. False means that there was
// no relation or nothing to change.
bool KvCContactManager::changeAccountRelationshipWithBankIDAccountIDBankNameBICIBANCountryType(
    KvCDAccountRelationship* relation, const QString& bankID, const QString& accountID,
    const QString& bankName, const QString& bic, const QString& iban,
    const std::optional<KvCContactCountry>& country, const QString& type) {
  if (!relation) return false;
  if (bankID.isNull() && accountID.isNull() && bankName.isNull() && bic.isNull() && iban.isNull() &&
      !country && type.isNull())
    return false;
  if (!bankID.isNull()) {
    relation->setBank_id(bankID);
    relation->setBank_id_clean(filterStringWithoutWhitespacesAndNewlinesFor(bankID));
  }
  if (!accountID.isNull()) {
    relation->setAccount_id(accountID);
    relation->setAccount_id_clean(filterStringWithoutWhitespacesAndNewlinesFor(accountID));
  }
  if (!bankName.isNull()) relation->setBank_name(bankName);
  if (!bic.isNull()) {
    relation->setBic(bic);
    relation->setBic_clean(filterStringWithoutWhitespacesAndNewlinesFor(bic).toUpper());
  }
  if (!iban.isNull()) {
    relation->setIban(iban);
    relation->setIban_clean(filterStringWithoutWhitespacesAndNewlinesFor(iban).toUpper());
  }
  // Three cases: no country leaves the stored one, a nonzero code replaces it, and code 0 clears
  // the attribute with an invalid QVariant.
  if (country) {
    if (country->hbci_code != 0)
      relation->setCountry(country->hbci_code);
    else
      relation->setValueForKey(QVariant(), QStringLiteral("country"));
  }
  if (!type.isNull()) relation->setAccount_relationship_type(type);
  // Bank name, country and type have no clean form, so changing only those doesn't put the
  // relation in the set.
  if (!bankID.isNull() || !accountID.isNull() || !bic.isNull() || !iban.isNull())
    m_relationsWithUnsavedCleanForms.insert(relation);
  if (KvCDContact* contact = relation->contact())
    guiUpdateContactKeyPath(contact, kRelationsKeyPath);
  return true;
}

bool KvCContactManager::privateMoveAccountRelationshipToContact(KvCDAccountRelationship* relation,
                                                                KvCDContact* contact) {
  return moveDetail(relation, contact, kRelationsKeyPath);
}

bool KvCContactManager::deleteAccountRelationship(KvCDAccountRelationship* relation) {
  if (!relation) return false;
  deleteDetail(relation, relation->contact(), kRelationsKeyPath);
  return true;
}

// Returns false when there is no transactions manager; otherwise the result is that manager's own.
bool KvCContactManager::assignAccountRelationToTransaction(KvCDAccountRelationship* relation,
                                                           KvCDBasisEntry* entry) {
  KvCTransactionsManager* transactions = transactionsManager();
  return transactions && transactions->changeTransferAccountRelationForEntry(relation, entry);
}

// Tries the strongest evidence first: equal valid IBANs, then equal account and bank numbers, and
// last one side's IBAN holding the other side's numbers. The first test ignores contact and
// country, the second needs a shared country or contact, the third needs the same contact.
bool KvCContactManager::accountRelationIsEqualToAccountRelation(KvCDAccountRelationship* a,
                                                                KvCDAccountRelationship* b) {
  if (!a || !b) return false;
  const std::shared_ptr<const KvCDBankDetailServices> services =
      KvCDBankDetailServices::installed();
  const QString ibanA = a->iban_clean(), ibanB = b->iban_clean();
  if (ibanA.size() >= 11 && ibanB.size() >= 11 && isValidIBAN(services.get(), ibanA) &&
      isValidIBAN(services.get(), ibanB) && ibanA == ibanB)
    return true;
  // Two known but different countries rule out a match. A country of 0 is unknown and doesn't, so
  // 0 against a set country goes on to the number checks.
  const quint64 countryA = quint64(a->country()), countryB = quint64(b->country());
  if (countryA != countryB && countryA != 0 && countryB != 0) return false;
  const bool sameContact = a->contact() == b->contact();
  const QString accountA = a->account_id_clean(), accountB = b->account_id_clean();
  const QString bankA = a->bank_id_clean(), bankB = b->bank_id_clean();
  if (((countryA == countryB && countryA != 0) || sameContact) && !accountA.isEmpty() &&
      !accountB.isEmpty()) {
    // The services may apply their own rule for when two account numbers mean the same account;
    // without them only identical text counts.
    const bool sameAccount =
        services ? services->sameAccountIDID2(accountA, accountB) : accountA == accountB;
    // The account number alone isn't enough, since different banks can give out the same one. Both
    // bank numbers must be present and equal.
    if (sameAccount && !bankA.isEmpty() && !bankB.isEmpty() && bankA == bankB) return true;
  }
  if (!sameContact) return false;
  // Matches a relation known by IBAN with one known by the older numbers. DE89370400440532013000
  // contains bank 37040044 and account 0532013000, so the two are taken as one account. The
  // minimum of three characters keeps very short numbers from matching by chance.
  const auto ibanHoldsAccount = [&](const QString& iban, const QString& account,
                                    const QString& bank) {
    return iban.size() >= 11 && account.size() >= 3 && bank.size() >= 3 &&
           isValidIBAN(services.get(), iban) && iban.contains(account) && iban.contains(bank);
  };
  return ibanHoldsAccount(ibanA, accountB, bankB) || ibanHoldsAccount(ibanB, accountA, bankA);
}

// Fills the gaps of the target from the source, moves the source's entries over and deletes the
// source. Values the target already has win, except an IBAN or BIC that isn't valid, which gives
// way to a valid one. Both relations must belong to the same contact, and a relation can't be
// merged into itself.
bool KvCContactManager::privateMergeAccountRelationIntoAccountRelation(
    KvCDAccountRelationship* source, KvCDAccountRelationship* target) {
  if (!source || !target || source == target || source->contact() != target->contact())
    return false;
  const std::shared_ptr<const KvCDBankDetailServices> services =
      KvCDBankDetailServices::installed();
  // A null string tells the change method to leave that field alone, so each call below touches
  // one field only. Going through that method also keeps clean forms and the unsaved set up to
  // date.
  const QString none;
  if (target->account_id().isEmpty() && !source->account_id().isEmpty())
    changeAccountRelationshipWithBankIDAccountIDBankNameBICIBANCountryType(
        target, none, source->account_id(), none, none, none, std::nullopt, none);
  if (target->bank_id().isEmpty() && !source->bank_id().isEmpty())
    changeAccountRelationshipWithBankIDAccountIDBankNameBICIBANCountryType(
        target, source->bank_id(), none, none, none, none, std::nullopt, none);
  // Validity decides here, not emptiness: a mistyped IBAN in the target is replaced, but an
  // invalid one in the source is never taken over.
  if (!isValidIBAN(services.get(), target->iban()) && isValidIBAN(services.get(), source->iban()))
    changeAccountRelationshipWithBankIDAccountIDBankNameBICIBANCountryType(
        target, none, none, none, none, source->iban(), std::nullopt, none);
  if (!isValidBIC(services.get(), target->bic()) && isValidBIC(services.get(), source->bic()))
    changeAccountRelationshipWithBankIDAccountIDBankNameBICIBANCountryType(
        target, none, none, none, source->bic(), none, std::nullopt, none);
  // The source's country is taken only if the services know its code. The name in the struct stays
  // empty, because the change method reads only the code.
  if (target->country() == 0 && source->country() != 0 && services &&
      services->countryForHBCICode(source->country()))
    changeAccountRelationshipWithBankIDAccountIDBankNameBICIBANCountryType(
        target, none, none, none, none, none, KvCContactCountry{QString(), source->country()},
        none);
  if (target->bank_name().isEmpty() && !source->bank_name().isEmpty())
    changeAccountRelationshipWithBankIDAccountIDBankNameBICIBANCountryType(
        target, none, none, source->bank_name(), none, none, std::nullopt, none);
  if (target->account_relationship_type().isEmpty() &&
      !source->account_relationship_type().isEmpty())
    changeAccountRelationshipWithBankIDAccountIDBankNameBICIBANCountryType(
        target, none, none, none, none, none, std::nullopt, source->account_relationship_type());
  // The entries are read and pointed at the target while the source still exists; after the
  // deletion they could no longer be found through it.
  const QList<KvCDBasisEntry*> entries = source->entries();
  if (!entries.isEmpty())
    if (KvCTransactionsManager* transactions = transactionsManager())
      transactions->changeTransferAccountRelationForEntries(target, entries);
  deleteAccountRelationship(source);
  return true;
}

// Merges one equal pair per round until no pair is left. Each successful round deletes one
// relation, so the loop ends: with n relations there are at most n - 1 merges.
void KvCContactManager::optimizeAccountRelationshipsForContact(KvCDContact* contact) {
  if (!contact || contact->countOfAccount_relationship() < 2) return;
  bool merged = false;
  for (;;) {
    // A fresh snapshot each round: the merged source is deleted and must not be met again.
    QList<KvCDAccountRelationship*> relations;
    for (KvCDAccountRelationship* relation : contact->account_relationship())
      if (!relation->isDeleted()) relations.append(relation);
    qsizetype first = -1, second = -1;
    for (qsizetype i = 0; i < relations.size() && first < 0; ++i)
      for (qsizetype j = 0; j < relations.size(); ++j)
        if (j != i && accountRelationIsEqualToAccountRelation(relations[i], relations[j])) {
          // The relation at the outer index survives. If relations 1 and 2 of three are equal,
          // first is 1 and second is 2, and 2 is merged into 1.
          first = i;
          second = j;
          break;
        }
    if (first < 0) break;
    // A refused merge must end the loop, since the next round would find the same pair again and
    // never stop.
    if (!privateMergeAccountRelationIntoAccountRelation(relations[second], relations[first])) break;
    merged = true;
  }
  if (merged) guiUpdateContactKeyPath(contact, kRelationsKeyPath);
}

// Shared by the two number searches. The format needs exactly two placeholders, both filled with
// the cleaned text. Nullopt means empty text, no context or a failed fetch; a search without hits
// gives an empty list. A limit of 0 or less means no limit.
std::optional<QList<KvCDAccountRelationship*>> KvCContactManager::searchRelations(
    const QString& format, const QString& text, qint64 limit) {
  if (text.isEmpty()) return std::nullopt;
  kvp::ManagedObjectContext* context = managedObjectContext();
  if (!context) return std::nullopt;
  const QString clean = filterStringWithoutWhitespacesAndNewlinesFor(text);
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("AccountRelationship"));
  request.setPredicate(kvp::Predicate::withFormat(format, {clean, clean}));
  if (limit > 0) request.setFetchLimit(limit);
  kvp::StoreError error;
  const auto found = context->executeFetchRequest(request, &error);
  if (!found) return std::nullopt;
  QList<KvCDAccountRelationship*> relations;
  for (kvp::ManagedObject* object : *found)
    if (auto* relation = dynamic_cast<KvCDAccountRelationship*>(object)) relations.append(relation);
  return relations;
}

// Matches any part of the number, ignoring case and accents through [cd]: typing "de89 37" finds
// an iban_clean that starts with DE8937.
std::optional<QList<KvCDAccountRelationship*>>
KvCContactManager::searchAccountRelationsForAccountIDOrIBANWithFetchLimt(const QString& text,
                                                                         qint64 limit) {
  return searchRelations(
      QStringLiteral("account_id_clean contains [cd] %@ OR iban_clean contains[cd] %@"), text,
      limit);
}

std::optional<QList<KvCDAccountRelationship*>>
KvCContactManager::searchAccountRelationsForBankIDOrBicWithFetchLimt(const QString& text,
                                                                     qint64 limit) {
  return searchRelations(
      QStringLiteral("bank_id_clean contains [cd] %@ OR bic_clean contains[cd] %@"), text, limit);
}

// Goes from matching contacts to their relations. Unlike the number searches it returns nullopt,
// not an empty list, when nothing is found.
std::optional<QList<KvCDAccountRelationship*>>
KvCContactManager::searchAccountRelationsForNameFetchLimt(const QString& name, qint64 limit) {
  if (name.isEmpty()) return std::nullopt;
  const auto contacts = searchDatabaseContacts(name);
  if (!contacts || contacts->isEmpty()) return std::nullopt;
  QList<KvCDAccountRelationship*> taken;
  for (KvCDContact* contact : *contacts)
    for (KvCDAccountRelationship* relation : contact->account_relationship()) {
      // A relation without any number is of no use as a suggestion. It is skipped before counting,
      // so it doesn't use up the limit.
      if (relation->account_id().isEmpty() && relation->iban().isEmpty() &&
          relation->bank_id().isEmpty() && relation->bic().isEmpty())
        continue;
      taken.append(relation);
      if (limit > 0 && taken.size() >= limit) return taken;
    }
  if (taken.isEmpty()) return std::nullopt;
  return taken;
}

// Finds relations whose clean forms satisfy the predicate, saved or not. It collects candidates
// from the store and from the unsaved set, then checks each one in memory. Without a context or a
// parsable predicate the list is empty.
QList<KvCDAccountRelationship*> KvCContactManager::relationsMatchingCleanForms(
    const QString& format, const QString& first, const QString& second) {
  QList<KvCDAccountRelationship*> relations;
  kvp::ManagedObjectContext* context = managedObjectContext();
  if (!context) return relations;
  const kvp::PredicatePtr predicate = kvp::Predicate::withFormat(format, {first, second});
  if (!predicate) return relations;
  // The context's own merge of pending changes walks every changed object on each fetch, which
  // makes an import of many entries quadratic; the rows are asked without it and the few
  // relations whose clean forms are unsaved are added here.
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("AccountRelationship"));
  request.setPredicate(predicate);
  request.setIncludesPendingChanges(false);
  kvp::StoreError error;
  // A set, because a saved relation with changed numbers can come from both sources and must
  // appear once.
  QSet<KvCDAccountRelationship*> candidates;
  for (kvp::ManagedObject* object :
       context->executeFetchRequest(request, &error).value_or(QList<kvp::ManagedObject*>()))
    if (auto* relation = dynamic_cast<KvCDAccountRelationship*>(object))
      candidates.insert(relation);
  // The remembered set may hold relations of another context; those don't belong in this result.
  for (KvCDAccountRelationship* relation : m_relationsWithUnsavedCleanForms)
    if (relation->managedObjectContext() == context) candidates.insert(relation);
  // The store matched saved values, and a fetched relation may have changed since; the unsaved
  // ones haven't been tested at all. Evaluating the predicate on the live object settles both
  // cases.
  for (KvCDAccountRelationship* relation : candidates)
    if (!relation->isDeleted() && predicate->evaluateWithObject(relation))
      relations.append(relation);
  // A QSet has no dependable order, so sorting by object ID keeps the result independent of
  // hashing.
  std::sort(relations.begin(), relations.end(),
            [](const KvCDAccountRelationship* a, const KvCDAccountRelationship* b) {
              return a->objectID() < b->objectID();
            });
  return relations;
}

KvCDAccountRelationship* KvCContactManager::
    addAccountRelationshipInStandardCountryWithBankIDAccountIDBankNameBICIBANTypeForContact(
        const QString& bankID, const QString& accountID, const QString& bankName,
        const QString& bic, const QString& iban, const QString& type, KvCDContact* contact) {
  // Looks up the country by the territory code of the default locale, such as "DE" for Germany.
  // Without services it stays unset. A country that is found is enough to create a relation even
  // when all the strings are null.
  std::optional<KvCContactCountry> country;
  if (m_services)
    country =
        m_services->findMatchingCountryForString(QLocale::territoryToCode(QLocale().territory()));
  return addAccountRelationshipWithBankIDAccountIDBankNameBICIBANCountryTypeForContact(
      bankID, accountID, bankName, bic, iban, country, type, contact);
}

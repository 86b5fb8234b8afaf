// Transfers between the user's accounts and the other kinds of transfer partner.
#include "KvCTransactionsManager.h"

#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDAccountRelationship.h"
#include "KvCDContact.h"
#include "KvCDDayBalance.h"
#include "KvCDEntry.h"
#include "KvCDSplitEntry.h"
#include "KvCLedgerServicesInterface.h"
#include "KvCLedgerValues.h"

#include "FetchRequest.h"
#include "Localization.h"
#include "ManagedObjectContext.h"

using V = KvCLedgerValues;

// Lets a caller tell a transfer refused for want of an exchange rate from the other refusals,
// without comparing translated texts.
const QString KvCTransactionsManager::kMissingExchangeRateErrorDomain =
    QStringLiteral("KvMissingExchangeRate");

namespace {

// Serves the rule that either an entry or its splits have transfer partners, never both. Otherwise
// the same money would be transferred twice.
bool splitsHavePartner(const KvCDEntry* entry) {
  for (KvCDSplitEntry* split : entry->splits())
    if (split->transfer_entry()) return true;
  return false;
}

// A missing list and an empty one both count as no import data. The removal methods use this to
// decide whether a partner may be deleted or has to stay as a record from an import.
bool hasImportData(const KvCDBasisEntry* object) {
  const auto keys = object->availableImportDataKeys();
  return keys && !keys->isEmpty();
}

}  // namespace

// Builds a refusal with the common title. A null solution key leaves the error without a suggested
// solution.
KvErrorPtr KvCTransactionsManager::transferRefusal(const char* descriptionKey,
                                                   const char* solutionKey) const {
  KvErrorPtr error = KvError::errorWithTitleDescription(kvp::tr("_TRANSFER_ERR_NOT_CREATED"),
                                                        kvp::tr(descriptionKey));
  if (solutionKey) error->setSolution(kvp::tr(solutionKey));
  return error;
}

// Checks in advance whether a transfer would be refused and changes nothing. It covers existing
// partners and the rule for splits, but not the date or the exchange rate, so
// transferEntryToAccountError can still fail after a positive answer.
bool KvCTransactionsManager::isTransferAllowedForEntryToAccountError(KvCDBasisEntry* object,
                                                                     KvCDAccount* account,
                                                                     KvErrorPtr* error) {
  // A missing argument or a transfer within one account is refused without filling the error.
  if (!object || !account || accountOf(object) == account) return false;
  if (KvCDBasisEntry* partner = object->transfer_entry()) {
    // An existing transfer to this very account counts as allowed, because the transfer method
    // then just returns the partner it finds.
    if (accountOf(partner) == account) return true;
    if (error)
      KvError::chainError(error, transferRefusal("_TRANSFER_ERR_TRANSFER_EXISTS",
                                                 "_TRANSFER_ERR_TRANSFER_EXISTS_SOLUTION"));
    return false;
  }
  if (auto* entry = dynamic_cast<KvCDEntry*>(object); entry && splitsHavePartner(entry)) {
    if (error)
      KvError::chainError(error, transferRefusal("_TRANSFER_ERR_SPLIT_TRANSFER_EXISTS",
                                                 "_TRANSFER_ERR_SPLIT_TRANSFER_EXISTS_SOLUTION"));
    return false;
  }
  if (auto* split = dynamic_cast<KvCDSplitEntry*>(object);
      split && split->entry() && split->entry()->transfer_entry()) {
    if (error)
      KvError::chainError(error, transferRefusal("_TRANSFER_ERR_SUPER_TRANSFER_EXISTS",
                                                 "_TRANSFER_ERR_SUPER_TRANSFER_EXISTS_SOLUTION"));
    return false;
  }
  return true;
}

// Creates the counterpart of an entry or split in another account, with the opposite amount, and
// links the two. Repeating the call for the same account returns the existing partner and creates
// no second one. The checks and the exchange rate come before the insertion, so a refusal leaves
// no half-made partner behind.
KvCDBasisEntry* KvCTransactionsManager::transferEntryToAccountError(KvCDBasisEntry* object,
                                                                    KvCDAccount* account,
                                                                    KvErrorPtr* error) {
  if (!object || !account) return nullptr;
  if (KvCDBasisEntry* partner = object->transfer_entry()) {
    if (accountOf(partner) == account) return partner;
    if (error)
      KvError::chainError(error, transferRefusal("_TRANSFER_ERR_TRANSFER_EXISTS",
                                                 "_TRANSFER_ERR_TRANSFER_EXISTS_SOLUTION"));
    return nullptr;
  }
  KvCDDayBalance* day = nullptr;
  if (auto* entry = dynamic_cast<KvCDEntry*>(object)) {
    if (splitsHavePartner(entry)) {
      if (error)
        KvError::chainError(error, transferRefusal("_TRANSFER_ERR_SPLIT_TRANSFER_EXISTS",
                                                   "_TRANSFER_ERR_SPLIT_TRANSFER_EXISTS_SOLUTION"));
      return nullptr;
    }
    // Source account and date are taken from the day balance. A split has none of its own and uses
    // that of its entry.
    day = entry->day_balance();
  } else if (auto* split = dynamic_cast<KvCDSplitEntry*>(object)) {
    if (split->entry() && split->entry()->transfer_entry()) {
      if (error)
        KvError::chainError(error, transferRefusal("_TRANSFER_ERR_SUPER_TRANSFER_EXISTS",
                                                   "_TRANSFER_ERR_SUPER_TRANSFER_EXISTS_SOLUTION"));
      return nullptr;
    }
    day = split->entry() ? split->entry()->day_balance() : nullptr;
  } else {
    return nullptr;
  }
  KvCDAccount* source = day ? day->account() : nullptr;
  const QDateTime date = day ? day->date() : QDateTime();
  // A transfer within one account would count the money twice in it.
  if (!source || !date.isValid() || source == account) return nullptr;

  // The partner carries the opposite sign: what leaves one account arrives in the other. In a
  // foreign currency, -100.00 at a rate of 1.1 becomes 110.00.
  kvp::Decimal amount = V::orZero(signedValue(object)).negated();
  if (source->currency() != account->currency()) {
    const kvp::Decimal rate =
        exchangeRateForCurrencyACurrencyB(date, source->currency(), account->currency());
    // An amount of zero needs no rate, since it is zero in any currency.
    if (rate.isZero() && !amount.isZero()) {
      // Without a rate the partner would carry 0 and the two sides would no longer mirror.
      if (error) {
        const KvErrorPtr refusal = KvError::errorWithTitleDescription(
            kvp::tr("_TRANSFER_ERR_NOT_CREATED"), kvp::tr("_TRANSFER_ERR_NO_EXCHANGE_RATE"));
        refusal->setDomain(kMissingExchangeRateErrorDomain);
        // Names the currency pair and the day, so that the caller can tell which rate has to be
        // supplied.
        refusal->setDebugInfos(QVariantMap{{QStringLiteral("from"), source->currency()},
                                           {QStringLiteral("to"), account->currency()},
                                           {QStringLiteral("date"), date}});
        KvError::chainError(error, refusal);
      }
      return nullptr;
    }
    amount = V::cents(amount * rate);
  }
  KvCDEntry* partner = KvCDEntry::insertNewObjectInContext(object->managedObjectContext());
  if (!partner) return nullptr;
  partner->setIs_active(true);
  partner->setAmount(V::cents(amount));
  // The amount is set before the partner is placed on its day. The difference this returns is then
  // applied to the target account; without that step the account would not take up the new amount.
  const kvp::Decimal difference =
      setDateForTransactionOnAccountChangedDate(date, partner, account, nullptr);
  applyToAccount(difference, account);
  // Empty texts are not copied, so the partner keeps the state it was created with.
  if (!object->title().isEmpty()) partner->setTitle(object->title());
  if (!object->comment().isEmpty()) partner->setComment(object->comment());
  if (!object->tags().isEmpty()) partner->setTags(object->tags());
  if (!object->check_number().isEmpty()) partner->setCheck_number(object->check_number());
  if (object->category()) changeCategoryToForTransaction(object->category(), partner);
  object->setTransfer_entry(partner);
  // In a batch, partner, account and object are recorded for later handling. Outside, reports,
  // budgets and views are brought up to date here, after the link is set, so they see the finished
  // transfer.
  if (isBatchImportActive()) {
    m_addedTransactions.insert(partner);
    m_affectedAccounts.insert(account);
    addEntryAsBatchChanged(object);
  } else {
    cleanUpReports();
    updateBudgetsForAccounts({source, account});
    guiUpdateTransactionAdded(partner);
    guiUpdateTransactionsKeyPath({object}, QStringLiteral("transfer_entry"));
    guiUpdateForOutstandingDayBalances();
  }
  return partner;
}

// Goes on after a failure and returns true only if all objects were transferred. An empty list
// succeeds, but a missing account fails even then.
bool KvCTransactionsManager::transferEntriesToAccountError(const QList<KvCDBasisEntry*>& objects,
                                                           KvCDAccount* account,
                                                           KvErrorPtr* error) {
  if (!account) return false;
  if (objects.isEmpty()) return true;
  // A single object needs no batch and updates the views directly.
  const bool batch = objects.size() > 1;
  if (batch) beginBatchImport();
  bool all = true;
  for (KvCDBasisEntry* object : objects) {
    // Each object gets its own error, so the caller receives the last refusal on its own and not a
    // chain of them all.
    KvErrorPtr last;
    if (!transferEntryToAccountError(object, account, &last)) {
      all = false;
      if (error && last) *error = last;
    }
  }
  if (batch) endBatchImport();
  return all;
}

// Links two objects that both exist already and creates nothing. They must lie in different
// accounts where these are known, must not break the rule for splits, and their amounts must fit
// each other.
bool KvCTransactionsManager::transferEntryToExistingEntryB(KvCDBasisEntry* a, KvCDBasisEntry* b) {
  if (!a || !b) return false;
  // If either has a partner already, the call succeeds only when they are linked to each other. An
  // existing link is not replaced.
  if (a->transfer_entry() || b->transfer_entry()) return a->transfer_entry() == b;
  // An object with itself or with its own split, and links the split rules forbid, are refused.
  if (a == b) return false;
  auto* splitA = dynamic_cast<KvCDSplitEntry*>(a);
  auto* splitB = dynamic_cast<KvCDSplitEntry*>(b);
  auto* entryA = dynamic_cast<KvCDEntry*>(a);
  auto* entryB = dynamic_cast<KvCDEntry*>(b);
  // A split and the entry it belongs to are parts of the same booking and cannot be each other's
  // counterpart.
  if ((splitA && splitA->entry() == b) || (splitB && splitB->entry() == a)) return false;
  if ((entryA && splitsHavePartner(entryA)) || (entryB && splitsHavePartner(entryB))) return false;
  if ((splitA && splitA->entry() && splitA->entry()->transfer_entry()) ||
      (splitB && splitB->entry() && splitB->entry()->transfer_entry()))
    return false;
  KvCDAccount* accountA = accountOf(a);
  KvCDAccount* accountB = accountOf(b);
  if (accountA && accountA == accountB) return false;
  const kvp::Decimal va = V::orZero(signedValue(a));
  const kvp::Decimal vb = V::orZero(signedValue(b));
  const QString currencyA = accountA ? accountA->currency() : QString();
  const QString currencyB = accountB ? accountB->currency() : QString();
  if (currencyA == currencyB) {
    // In one currency the two must cancel out to the cent: -50.00 fits 50.00 but not 49.99.
    // Objects without an account have an empty currency, so two of them are compared in this way
    // too.
    if (V::cents(va.negated()) != V::cents(vb)) return false;
  } else if (!va.isZero() && va.sign() == vb.sign()) {
    // Across currencies no rate is consulted and only the direction counts: -100.00 fits 92.50,
    // but not -92.50. A zero on the first side fits any amount.
    return false;
  }
  a->setTransfer_entry(b);
  if (isBatchImportActive()) {
    addEntryAsBatchChanged(a);
    addEntryAsBatchChanged(b);
  } else {
    guiUpdateTransactionsKeyPath({a, b}, QStringLiteral("transfer_entry"));
  }
  return true;
}

// Unlinks an object from its partner and then treats the partner according to the mode: 1 deletes
// it, 2 deletes it only if it is a whole entry without import data, and other values keep it. An
// object without a partner counts as done.
bool KvCTransactionsManager::removeTransferForEntryDeleteTransferPartner(KvCDBasisEntry* object,
                                                                         quint64 mode) {
  if (!object) return false;
  KvCDBasisEntry* partner = object->transfer_entry();
  if (!partner) return true;
  // The link is cut before the partner is deleted, and the deletion is called with mode 0, so it
  // does not reach back to the object that is to stay.
  object->setTransfer_entry(nullptr);
  if (isBatchImportActive())
    addEntryAsBatchChanged(object);
  else
    guiUpdateTransactionsKeyPath({object}, QStringLiteral("transfer_entry"));
  auto* partnerEntry = dynamic_cast<KvCDEntry*>(partner);
  auto* partnerSplit = dynamic_cast<KvCDSplitEntry*>(partner);
  if (mode == 1) {
    if (partnerEntry) return deleteTransactionDeleteTransferPartner(partnerEntry, 0);
    if (partnerSplit) return deleteSplitDeleteTransferPartner(partnerSplit, 0);
  } else if (mode == 2 && partnerEntry && !hasImportData(partnerEntry)) {
    return deleteTransactionDeleteTransferPartner(partnerEntry, 0);
  }
  return true;
}

// Removes the partners of the objects, except those in the given account; with a null account none
// is spared. Whether a partner is deleted or just unlinked is decided one by one.
void KvCTransactionsManager::removeSmartTransferEntryConnectionsExcludingTransfersTo(
    const QList<KvCDBasisEntry*>& objects, KvCDAccount* account) {
  beginBatchImport();
  for (KvCDBasisEntry* object : objects) {
    if (!object || object->isDeleted()) continue;
    KvCDBasisEntry* partner = object->transfer_entry();
    if (!partner || (account && accountOf(partner) == account)) continue;
    // A whole entry without import data exists merely as the other side of the transfer and goes
    // with it. An imported entry stands for a booking of its own, and a split is part of another
    // entry, so both are only unlinked.
    const bool handMade = dynamic_cast<KvCDEntry*>(partner) && !hasImportData(partner);
    removeTransferForEntryDeleteTransferPartner(object, handMade ? 1 : 0);
  }
  endBatchImport();
}

// For a recurring object nothing is changed here: the request is handed on with a key for the
// action and the account as its value. Otherwise the account replaces other kinds of partner.
bool KvCTransactionsManager::
    transferAndRemoveOtherTransfersForEntryRespectingRecurringRuleToAccountError(
        KvCDBasisEntry* object, KvCDAccount* account, KvErrorPtr* error) {
  if (!object) return false;
  if (isRecurring(object))
    return askRecurring(object, QStringLiteral("transferToAccount_and_remove_other_transfers"),
                        account ? QVariant::fromValue<kvp::ManagedObject*>(account) : QVariant());
  // Clearing the contact also clears the account relation, since changeTransferContactForEntries
  // drops the relation when the contact is null.
  changeTransferContactForEntry(nullptr, object);
  // A transfer to the wanted account survives this step, and the call below then returns it
  // instead of creating a new one.
  removeSmartTransferEntryConnectionsExcludingTransfersTo({object}, account);
  return transferEntryToAccountError(object, account, error) != nullptr;
}

// ---- Other partners.

bool KvCTransactionsManager::changeTransferContactForEntries(
    KvCDContact* contact, const QList<KvCDBasisEntry*>& objects) {
  // Checked before the first change, so a null in the list leaves all objects untouched.
  if (objects.isEmpty() || objects.contains(nullptr)) return false;
  bool relationCleared = false;
  for (KvCDBasisEntry* object : objects) {
    object->setTransfer_contact(contact);
    KvCDAccountRelationship* relation = object->transfer_account_relation();
    // A relation belongs to a contact. If it does not fit the new one, or there is no contact any
    // more, it is dropped, so that the two do not name different partners.
    if (relation && (!contact || relation->relatedObject(QStringLiteral("contact")) != contact)) {
      object->setTransfer_account_relation(nullptr);
      relationCleared = true;
    }
  }
  if (isBatchImportActive()) {
    for (KvCDBasisEntry* object : objects) addEntryAsBatchChanged(object);
    return true;
  }
  cleanUpReports();
  QList<KvCDAccount*> accounts;
  // Collects each account once, so its budgets are not updated again for every object in it.
  for (KvCDBasisEntry* object : objects)
    if (KvCDAccount* a = accountOf(object); a && !accounts.contains(a)) accounts.append(a);
  updateBudgetsForAccounts(accounts);
  guiUpdateTransactionsKeyPath(objects, QStringLiteral("transfer_contact"));
  if (relationCleared)
    guiUpdateTransactionsKeyPath(objects, QStringLiteral("transfer_account_relation"));
  return true;
}

bool KvCTransactionsManager::changeTransferContactForEntry(KvCDContact* contact,
                                                           KvCDBasisEntry* object) {
  if (!object) return false;
  return changeTransferContactForEntries(contact, {object});
}

// Counterpart to the change of contact: here the relation leads and the contact follows it. A
// relation without a contact clears the object's contact, while removing the relation with null
// leaves the contact as it is.
bool KvCTransactionsManager::changeTransferAccountRelationForEntries(
    KvCDAccountRelationship* relation, const QList<KvCDBasisEntry*>& objects) {
  if (objects.isEmpty() || objects.contains(nullptr)) return false;
  bool contactChanged = false;
  for (KvCDBasisEntry* object : objects) {
    object->setTransfer_account_relation(relation);
    if (relation) {
      auto* contact =
          dynamic_cast<KvCDContact*>(relation->relatedObject(QStringLiteral("contact")));
      if (contact != object->transfer_contact()) {
        object->setTransfer_contact(contact);
        contactChanged = true;
      }
    }
  }
  if (isBatchImportActive()) {
    for (KvCDBasisEntry* object : objects) addEntryAsBatchChanged(object);
    return true;
  }
  cleanUpReports();
  QList<KvCDAccount*> accounts;
  for (KvCDBasisEntry* object : objects)
    if (KvCDAccount* a = accountOf(object); a && !accounts.contains(a)) accounts.append(a);
  updateBudgetsForAccounts(accounts);
  guiUpdateTransactionsKeyPath(objects, QStringLiteral("transfer_account_relation"));
  // The second notification is sent only if a contact did change, so views that show contacts are
  // not refreshed for nothing.
  if (contactChanged) guiUpdateTransactionsKeyPath(objects, QStringLiteral("transfer_contact"));
  return true;
}

bool KvCTransactionsManager::changeTransferAccountRelationForEntry(
    KvCDAccountRelationship* relation, KvCDBasisEntry* object) {
  if (!object) return false;
  return changeTransferAccountRelationForEntries(relation, {object});
}

// Changes the text alone and leaves contact, relation and transfer as they are. Use the variant
// that removes other transfers when the text is to be the sole partner.
bool KvCTransactionsManager::changeTransferTextForEntries(const QString& text,
                                                          const QList<KvCDBasisEntry*>& objects) {
  if (objects.isEmpty() || objects.contains(nullptr)) return false;
  for (KvCDBasisEntry* object : objects) object->setTransfer_text(text);
  notifyOrRecord(objects, QStringLiteral("transfer_text"), true);
  return true;
}

bool KvCTransactionsManager::changeTransferTextForEntry(const QString& text,
                                                        KvCDBasisEntry* object) {
  if (!object) return false;
  return changeTransferTextForEntries(text, {object});
}

// Makes the contact the partner in place of a transfer. A relation that does not belong to the
// contact is dropped by the last call. For a recurring object the request is handed on and nothing
// changes here.
bool KvCTransactionsManager::
    changeTransferContactAndRemoveOtherTransfersRespectingRecurringRuleForEntry(
        KvCDContact* contact, KvCDBasisEntry* object) {
  if (!object) return false;
  if (isRecurring(object))
    return askRecurring(object, QStringLiteral("transfer_contact_and_remove_other_transfers"),
                        contact ? QVariant::fromValue<kvp::ManagedObject*>(contact) : QVariant());
  removeSmartTransferEntryConnectionsExcludingTransfersTo({object}, nullptr);
  return changeTransferContactForEntry(contact, object);
}

bool KvCTransactionsManager::
    changeTransferAccountRelationAndRemoveOtherTransfersRespectingRecurringRuleForEntry(
        KvCDAccountRelationship* relation, KvCDBasisEntry* object) {
  if (!object) return false;
  if (isRecurring(object))
    return askRecurring(object,
                        QStringLiteral("transfer_account_relation_and_remove_other_transfers"),
                        relation ? QVariant::fromValue<kvp::ManagedObject*>(relation) : QVariant());
  // With null as the account no transfer is spared, because an account relation and a linked
  // counterpart would name two partners for one booking.
  removeSmartTransferEntryConnectionsExcludingTransfersTo({object}, nullptr);
  return changeTransferAccountRelationForEntry(relation, object);
}

// Leaves the text as the only partner: transfer, contact and relation are removed before it is
// written. Texts stored this way are the ones findTransferPartnerStringsForAutocompletion looks
// for.
bool KvCTransactionsManager::
    changeTransferTextAndRemoveOtherTransfersRespectingRecurringRuleForEntry(
        const QString& text, KvCDBasisEntry* object) {
  if (!object) return false;
  // A null text is passed on as an empty variant, so the receiver can tell it from a text that is
  // present but has no characters.
  if (isRecurring(object))
    return askRecurring(object, QStringLiteral("transfer_text_and_remove_other_transfers"),
                        text.isNull() ? QVariant() : QVariant(text));
  removeSmartTransferEntryConnectionsExcludingTransfersTo({object}, nullptr);
  changeTransferContactForEntry(nullptr, object);
  return changeTransferTextForEntry(text, object);
}

// Suggests texts of objects that have no other kind of partner. The comparison ignores case and
// accents, so cafe also finds Café. No value is returned for an empty input, a failed fetch or no
// match, so a list that is returned has at least one text.
std::optional<QStringList> KvCTransactionsManager::findTransferPartnerStringsForAutocompletion(
    const QString& text) const {
  kvp::ManagedObjectContext* context = managedObjectContext();
  if (text.isEmpty() || !context) return std::nullopt;
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("BasisEntry"));
  // The typed fragment is only ever an argument of the predicate.
  request.setPredicate(
      kvp::Predicate::format(QStringLiteral("(transfer_contact == nil) AND (transfer_entry == nil) "
                                            "AND (transfer_account_relation == nil) AND "
                                            "transfer_text contains[cd] %@"),
                             text));
  const auto found = context->executeFetchRequest(request);
  if (!found || found->isEmpty()) return std::nullopt;
  QStringList texts;
  for (kvp::ManagedObject* object : *found) {
    const QString value = object->stringValue(QStringLiteral("transfer_text"));
    // Many objects can share one text; each is suggested once, in the order of its first
    // appearance.
    if (!value.isEmpty() && !texts.contains(value)) texts.append(value);
  }
  if (texts.isEmpty()) return std::nullopt;
  return texts;
}

// Leaves the assignment to the ledger services and passes the error through. An empty list does
// not reach them.
void KvCTransactionsManager::autoAssignContactsOrTransfersForTransactionsAndSplitsError(
    const QList<KvCDBasisEntry*>& objects, KvErrorPtr* error) {
  if (objects.isEmpty()) return;
  services()->assignContactToEntriesError(objects, error);
}

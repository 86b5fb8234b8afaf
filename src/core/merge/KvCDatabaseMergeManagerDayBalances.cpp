// The contents of one pair of accounts: B's day balances mapped onto A's (by sync ID on the same
// day, else by day), B's transactions recognised in A (by sync ID in the pair of day balances,
// by sync ID or generated prefix anywhere, by the bank's import data), deletions of either side
// honoured unless a recurring rule kept its structure, and B's new transactions created in A at
// B's position. Pairs go on to the conflict solving; moves wait for the checks after all
// accounts.

#include "KvCDatabaseMergeManager.h"

#include "KvCDBasisEntry.h"
#include "KvCOnlineAccountSyncManager.h"
#include "KvHelper.h"

#include "FetchRequest.h"
#include "Localization.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "ObjectID.h"
#include "Predicate.h"

#include <QtCore/QHash>

namespace {

// Puts the new copy `a` of B's `b` into `parentA`'s ordered `listKey` at b's position in its own
// parent (`parentKey`), or at the end when that position lies beyond A's list.
void insertAtPositionOfB(kvp::ManagedObject* a, kvp::ManagedObject* b, kvp::ManagedObject* parentA,
                         const QString& parentKey, const QString& listKey) {
  const qsizetype countA = parentA->relatedObjectCount(listKey);
  kvp::ManagedObject* parentB = b->relatedObject(parentKey);
  const qsizetype position = parentB ? parentB->relatedObjects(listKey).indexOf(b) : -1;
  // With three entries in A, B's positions 0 to 3 are used as they are, where 3 already means
  // behind the last one. Position 4, or -1 for a B without parent, goes to the end.
  if (countA == 0)
    a->setRelatedObject(parentKey, parentA);
  else if (position >= 0 && position <= countA)
    parentA->insertRelatedObject(listKey, a, position);
  else
    parentA->addRelatedObject(listKey, a);
}

const QString kDayIdKey = QStringLiteral("sync_unique_id");
const QString kDayStampKey = QStringLiteral("sync_last_change_date");

// mergeDayBalanceAWithDayBalanceBWithError uses this so that an online figure missing in B does
// not wipe out A's.
bool dayValueAbsent(const QVariant& value) { return !value.isValid() || value.isNull(); }

void copyDayPrimitive(kvp::ManagedObject* from, kvp::ManagedObject* to, const QString& key) {
  to->setPrimitiveValueForKey(from->primitiveValueForKey(key), key);
}

void setDayValueNotifying(kvp::ManagedObject* object, const QString& key, const QVariant& value) {
  // The two calls have to enclose the write: the first while the old value still stands, the
  // second once the new one is stored.
  object->willChangeValueForKey(key);
  object->setPrimitiveValueForKey(value, key);
  object->didChangeValueForKey(key);
}

// The bank's statement data of two transactions names the same booking.
bool sameBankImportData(kvp::ManagedObject* a, kvp::ManagedObject* b) {
  const auto* entryA = dynamic_cast<const KvCDBasisEntry*>(a);
  const auto* entryB = dynamic_cast<const KvCDBasisEntry*>(b);
  if (!entryA || !entryB) return false;
  // If B has MT940 data, that alone decides the HBCI part; the DKKKU data is looked at only when B
  // has none. A mismatch here is not final, because the OFX data is still compared below. Data
  // present on one side only never makes a match.
  if (entryB->hasHBCIImportData() && entryA->hasHBCIImportData()) {
    const auto mt940B = entryB->importDataDictionaryForDataSource(QStringLiteral("hbci_mt940"));
    if (mt940B) {
      const auto mt940A = entryA->importDataDictionaryForDataSource(QStringLiteral("hbci_mt940"));
      const QString fields = QStringLiteral("mt940DataDict");
      if (mt940A && mt940A->contains(fields) && mt940B->contains(fields) &&
          KvCOnlineAccountSyncManager::sameMT940ImportDataDictsDictB(mt940A->value(fields).toMap(),
                                                                     mt940B->value(fields).toMap()))
        return true;
    } else {
      const auto dkA = entryA->importDataDictionaryForDataSource(QStringLiteral("hbci_dkkku"));
      const auto dkB = entryB->importDataDictionaryForDataSource(QStringLiteral("hbci_dkkku"));
      if (dkA && dkB && KvCOnlineAccountSyncManager::sameDKKKUImportDataDictsDictB(dkA, dkB))
        return true;
    }
  }
  if (entryB->hasOFXImportData() && entryA->hasOFXImportData()) {
    const auto ofxA = entryA->importDataDictionaryForDataSource(QStringLiteral("ofx_transaction"));
    const auto ofxB = entryB->importDataDictionaryForDataSource(QStringLiteral("ofx_transaction"));
    if (ofxA && ofxB && KvCOnlineAccountSyncManager::sameOFXImportDataDictsDictB(ofxA, ofxB))
      return true;
  }
  return false;
}

}  // namespace

// Gives the part before "#id#", provided the mark occurs exactly once and something stands before
// it: "#r#R1#d#20#id#7" gives "#r#R1#d#20", while "abc" gives an empty string. The search for
// transactions uses it to find a generated transaction whose ID differs only behind the mark.
QString KvCDatabaseMergeManager::generatedPrefixOfSyncID(const QString& syncID) {
  const QStringList parts = syncID.split(QStringLiteral("#id#"));
  if (parts.size() != 2 || parts.first().isEmpty()) return QString();
  return parts.first();
}

// Takes the part before a single "#d#" and drops its first three characters: "#r#R1#d#20#id#7"
// gives "R1". If three characters or fewer stand there, nothing would be left and the result is
// empty. That the ID begins with "#r#" is not checked here; matchesBWinnerStructureChange does so
// before it calls.
QString KvCDatabaseMergeManager::rulePartOfSyncID(const QString& syncID) {
  const QStringList parts = syncID.split(QStringLiteral("#d#"));
  if (parts.size() != 2 || parts.first().size() <= 3) return QString();
  return parts.first().mid(3);
}

// Callers have to keep two results apart: an empty list means the store was read and holds no
// match, while nullopt means the read failed and the error was chained. Deletions depend on this
// difference.
std::optional<QList<kvp::ManagedObject*>> KvCDatabaseMergeManager::searchFetchOfEntityInContext(
    const QString& entityName, const QString& predicateFormat, const QString& argument,
    kvp::ManagedObjectContext* context, KvErrorPtr* error) {
  kvp::StoreError fetchError;
  // If this hook is set and returns true, the search fails before the store is asked and reports
  // its error on the same path as a failed read.
  if (m_searchFetchFailure && m_searchFetchFailure(context, entityName)) {
    fetchError = kvp::StoreError::withDescription(QStringLiteral("The store could not be read."));
    KvError::chainError(error, KvError::errorWithNSError(fetchError));
    return std::nullopt;
  }
  kvp::FetchRequest request;
  request.setEntityName(entityName);
  request.setPredicate(kvp::Predicate::format(predicateFormat, argument));
  auto result = context->executeFetchRequest(request, &fetchError);
  if (!result) KvError::chainError(error, KvError::errorWithNSError(fetchError));
  return result;
}

// Answers whether owner has members without a query for each owner. The first call for an entity
// and context fetches the IDs of all owners that have such members, and an owner not among them
// gets false at once. An owner that is among them is still checked through the relationship
// itself.
bool KvCDatabaseMergeManager::basisEntryHasMembersOfEntity(kvp::ManagedObject* owner,
                                                           const QString& memberEntity,
                                                           const QString& relationship) {
  kvp::ManagedObjectContext* context = owner->managedObjectContext();
  // New objects are not in the store; changed ones may have gained members.
  if (!context || owner->objectID().isTemporaryID() || owner->hasChanges())
    return owner->relatedObjectCount(relationship) > 0;
  // A and B need separate sets, "SplitEntryA" and "SplitEntryB", because the number taken from an
  // object ID only tells objects of the same store apart.
  const QString key =
      memberEntity + (context == m_mocB.get() ? QLatin1Char('B') : QLatin1Char('A'));
  auto found = m_ownersWithMembers.find(key);
  if (found == m_ownersWithMembers.end()) {
    kvp::FetchRequest request;
    request.setEntityName(memberEntity);
    request.setResultType(kvp::FetchRequest::ResultType::Dictionaries);
    request.setPropertiesToFetch({QStringLiteral("entry")});
    // The set describes only what is stored. Owners with changes of their own never get here, as
    // they were answered above.
    request.setIncludesPendingChanges(false);
    // Stays without a value if the fetch fails. That too is kept in the table, so the fetch is not
    // repeated, and every later call falls back to counting the relationship instead of giving a
    // wrong no.
    std::optional<QSet<qint64>> owners;
    if (const auto rows = context->executeFetchRequestForDictionaries(request)) {
      owners = QSet<qint64>();
      for (const QVariantMap& row : *rows) {
        const QVariant id = row.value(QStringLiteral("entry"));
        if (id.canConvert<kvp::ObjectID>())
          owners->insert(id.value<kvp::ObjectID>().referenceObject());
      }
    }
    found = m_ownersWithMembers.insert(key, owners);
  }
  if (found->has_value() && !(*found)->contains(owner->objectID().referenceObject())) return false;
  return owner->relatedObjectCount(relationship) > 0;
}

// Refreshes an object of A only if it belongs to A's context, is loaded, is stored and has no
// changes. The test for changes matters most: whatever the merge has written into an object must
// not be lost here.
void KvCDatabaseMergeManager::releaseUnchangedObjectOfA(kvp::ManagedObject* object) {
  if (!object || object->managedObjectContext() != m_mocA.get() || object->isFault() ||
      object->hasChanges() || object->objectID().isTemporaryID())
    return;
  m_mocA->refreshObject(object, false);
}

// Two ways lead to a match with a rule in structureChangeRecRulesBWinnerB: ruleA is its
// counterpart in A, or the rule part of a generated sync ID equals its own sync ID. The second way
// also works for a transaction that has no rule, so ruleA may be null.
bool KvCDatabaseMergeManager::matchesBWinnerStructureChange(kvp::ManagedObject* ruleA,
                                                            const QString& syncID,
                                                            ObjectMapTable& rules) const {
  const QString rulePart =
      syncID.startsWith(QLatin1String("#r#")) ? rulePartOfSyncID(syncID) : QString();
  for (kvp::ManagedObject* r : structureChangeRecRulesBWinnerB) {
    if (ruleA && rules.objectForKey(r).value_or(nullptr) == ruleA) return true;
    if (!rulePart.isEmpty() && rulePart == r->stringValue(kDayIdKey)) return true;
  }
  return false;
}

// Stricter than matchesBWinnerStructureChange: only the link to the rule counts and the sync ID is
// not consulted, so a transaction without a rule gives false.
bool KvCDatabaseMergeManager::isCounterpartOfBWinnerStructureChange(kvp::ManagedObject* ruleA,
                                                                    ObjectMapTable& rules) const {
  if (!ruleA) return false;
  for (kvp::ManagedObject* r : structureChangeRecRulesBWinnerB)
    if (rules.objectForKey(r).value_or(nullptr) == ruleA) return true;
  return false;
}

bool KvCDatabaseMergeManager::mergeContentsOfAccountBAndAccountARecurringRulesMapTableWithError(
    kvp::ManagedObject* accountB, kvp::ManagedObject* accountA, ObjectMapTable& rules,
    KvErrorPtr* error) {
  if (!accountB || !accountA) return false;
  // All day balances are paired or created before any transaction is touched. The loop below needs
  // a partner in mappedDayBalances for every day of B and gives up with false if one is missing.
  if (!buildAndMergeDayBalancesMapTableForAccountBAndAccountARecurringRulesMapTableWithError(
          accountB, accountA, rules, error))
    return false;
  for (kvp::ManagedObject* dayB : accountB->relatedObjects(QStringLiteral("day_balances"))) {
    // Cancelling returns true: the days done so far stay merged and the rest of the account is
    // left alone.
    if (isThreadCancelled()) return true;
    const auto dayA = mappedDayBalances.objectForKey(dayB);
    if (!dayA || !*dayA) return false;
    if (!mergeTransactionsOfDayBalanceBWithDayBalanceARecurringRulesMapTableError(dayB, *dayA,
                                                                                  rules, error))
      return false;
    // Must wait until the day's transactions are through, because they are reached through dayB.
    m_mocB->refreshObject(dayB, false);
  }
  return true;
}

// Looks for partners in three rounds: same sync ID and same day, same day alone, and at last a new
// day balance in A. Days of A left without a partner are checked for deleted transactions here,
// since the later pass over B's days does not reach them.
bool KvCDatabaseMergeManager::
    buildAndMergeDayBalancesMapTableForAccountBAndAccountARecurringRulesMapTableWithError(
        kvp::ManagedObject* accountB, kvp::ManagedObject* accountA, ObjectMapTable& rules,
        KvErrorPtr* error) {
  const QList<kvp::ManagedObject*> daysB = accountB->relatedObjects(QStringLiteral("day_balances"));
  // A B account without day balances says nothing about A's: no deletion pass either.
  if (daysB.isEmpty()) return true;
  const QString dateKey = QStringLiteral("date");
  KvHelper* helper = KvHelper::helper();
  // A's day balances with a sync ID, in A's order; those left have no B counterpart.
  QList<kvp::ManagedObject*> remainingA;
  QHash<QString, kvp::ManagedObject*> byID;
  for (kvp::ManagedObject* day : accountA->relatedObjects(QStringLiteral("day_balances"))) {
    const QString id = day->stringValue(kDayIdKey);
    if (id.isEmpty()) continue;
    remainingA << day;
    // If two days of A share an ID, the later one stands in byID. The earlier one is still in
    // remainingA and can be found by its date.
    byID.insert(id, day);
  }
  QList<kvp::ManagedObject*> unmatched;
  // This account's pairs: the map table keeps those of the accounts before it too, which were
  // merged with them.
  QList<std::pair<kvp::ManagedObject*, kvp::ManagedObject*>> pairs;
  for (kvp::ManagedObject* b : daysB) {
    kvp::ManagedObject* a = byID.value(b->stringValue(kDayIdKey));
    // The test on remainingA keeps one day of A from being given to two days of B with the same
    // ID. The date test sends a shifted day on: the same ID on 3 May in B and 4 May in A makes no
    // pair here.
    if (a && remainingA.contains(a) &&
        helper->sameDateDate2(a->dateValue(dateKey), b->dateValue(dateKey))) {
      mappedDayBalances.setObjectForKey(a, b);
      pairs.append(std::pair{a, b});
      remainingA.removeOne(a);
    } else {
      unmatched << b;
    }
  }
  // Runs backwards because a match removes item i, which shifts only the items behind it, and
  // those have been looked at already.
  for (qsizetype i = unmatched.size() - 1; i >= 0 && !remainingA.isEmpty(); --i) {
    kvp::ManagedObject* b = unmatched.at(i);
    for (kvp::ManagedObject* a : std::as_const(remainingA)) {
      if (!helper->sameDateDate2(a->dateValue(dateKey), b->dateValue(dateKey))) continue;
      mappedDayBalances.setObjectForKey(a, b);
      pairs.append(std::pair{a, b});
      // This changes the list the inner loop is walking through, so the break below has to follow
      // before the next step of the loop.
      remainingA.removeOne(a);
      unmatched.removeAt(i);
      break;
    }
  }
  for (kvp::ManagedObject* a : std::as_const(remainingA))
    if (!checkForDeletedTransactionsForDayBalanceRecurringRulesMapTable(a, rules)) return false;
  for (const auto& [a, b] : std::as_const(pairs))
    mergeDayBalanceAWithDayBalanceBWithError(a, b, error);
  // The new days come last and stay out of pairs: they already carry B's values and change date
  // and need no merging.
  return fillMapTableByCreateNewDayBalancesForDayBalancesFromBForAccountAWithDayBalancesMapTable(
      unmatched, accountA, mappedDayBalances);
}

bool KvCDatabaseMergeManager::
    fillMapTableByCreateNewDayBalancesForDayBalancesFromBForAccountAWithDayBalancesMapTable(
        const QList<kvp::ManagedObject*>& daysB, kvp::ManagedObject* accountA,
        ObjectMapTable& map) {
  for (kvp::ManagedObject* b : daysB) {
    kvp::ManagedObject* a = m_mocA->insertNewObjectForEntityForName(QStringLiteral("DayBalance"));
    if (!a) return false;
    for (const char* key : {"date", "prefs_data", "start_balance", "end_balance",
                            "online_start_balance", "online_end_balance", "online_entries_count"})
      copyDayPrimitive(b, a, QLatin1String(key));
    // The sync ID and the change date are copied after this link is set, the date last of all, so
    // that B's date is what stands in the end.
    a->setRelatedObject(QStringLiteral("account"), accountA);
    copyDayPrimitive(b, a, kDayIdKey);
    copyDayPrimitive(b, a, kDayStampKey);
    // Entered at once, so that the transaction pass finds a partner for the new days as well.
    map.setObjectForKey(a, b);
  }
  return true;
}

// Values move only if both dates are valid and B's is later; start_balance and end_balance stay
// A's in any case. Equal dates end the merge without touching A's date. Otherwise the date is
// lifted to the merge clock: with A at 9:00, B at 10:00 and the clock at 11:00, A takes B's
// figures, is set to 10:00 and then to 11:00.
bool KvCDatabaseMergeManager::mergeDayBalanceAWithDayBalanceBWithError(kvp::ManagedObject* a,
                                                                       kvp::ManagedObject* b,
                                                                       KvErrorPtr*) {
  const QDateTime dateA = a->dateValue(kDayStampKey), dateB = b->dateValue(kDayStampKey);
  if (dateA.isValid() && dateB.isValid() && dateA == dateB) return true;
  if (dateA.isValid() && dateB.isValid() && dateA < dateB) {
    for (const char* name :
         {"online_start_balance", "online_end_balance", "online_entries_count"}) {
      const QString key = QLatin1String(name);
      const QVariant value = b->primitiveValueForKey(key);
      if (!dayValueAbsent(value)) setDayValueNotifying(a, key, value);
    }
    // Unlike the online figures above, this is taken over even when B has no value.
    setDayValueNotifying(a, QStringLiteral("prefs_data"),
                         b->primitiveValueForKey(QStringLiteral("prefs_data")));
    a->setPrimitiveValueForKey(dateB, kDayStampKey);
  }
  const QDateTime now = a->dateValue(kDayStampKey);
  if (m_currentSyncDate.isValid() && (!now.isValid() || now < m_currentSyncDate))
    a->setPrimitiveValueForKey(m_currentSyncDate, kDayStampKey);
  return true;
}

// Nothing is deleted here. The transactions found lose their day and their rule and are collected
// in transactionObjectsToDelete. The result is false only when a deletion was to be revoked and
// its log could not be removed.
bool KvCDatabaseMergeManager::checkForDeletedTransactionsForDayBalanceRecurringRulesMapTable(
    kvp::ManagedObject* dayA, ObjectMapTable& rules) {
  if (!dayA || !deletedTransactionIDs || deletedTransactionIDs->isEmpty()) return true;
  const QString ruleKey = QStringLiteral("recurring_rule");
  for (kvp::ManagedObject* a : dayA->relatedObjects(QStringLiteral("entries"))) {
    // The splits come before the test for an empty ID, so those of a transaction without sync ID
    // are checked too. The cheap test on members avoids reading the relationship where there are
    // none.
    const QList<kvp::ManagedObject*> splits =
        basisEntryHasMembersOfEntity(a, QStringLiteral("SplitEntry"), QStringLiteral("splits"))
            ? a->relatedObjects(QStringLiteral("splits"))
            : QList<kvp::ManagedObject*>();
    if (!splits.isEmpty() &&
        !checkForDeletedSplitTransactionsInSetRecurringRulesMapTable(splits, rules))
      return false;
    const QString id = a->stringValue(kDayIdKey);
    if (id.isEmpty()) continue;
    // The rule is needed only if some rule changed its structure. With both sets empty, no branch
    // below would look at it, and the read is saved.
    kvp::ManagedObject* rule =
        structureChangeRecRulesAWinnerA.isEmpty() && structureChangeRecRulesBWinnerB.isEmpty()
            ? nullptr
            : a->relatedObject(ruleKey);
    bool remove = false;
    if (deletedTransactionIDs->contains(id)) {
      if (rule && structureChangeRecRulesAWinnerA.contains(rule)) {
        // The rule kept A's structure: the deletion is revoked everywhere.
        if (!deleteSyncDeleteLogObjectForSyncID(id)) return false;
        continue;
      }
      remove = true;
    } else if (!structureChangeRecRulesBWinnerB.isEmpty() &&
               (rule || id.startsWith(QLatin1String("#r#"))) &&
               matchesBWinnerStructureChange(rule, id, rules)) {
      // B's new schedule no longer holds this one unless B still has it; a failed search keeps
      // it.
      KvErrorPtr own;
      // The order of the two conditions matters: the search has to run first, as it fills own. Not
      // found and no error means remove.
      remove = !searchEntryWithSyncIDExistingEntryInOtherMocInManagedObjectContextError(
                   id, a, m_mocB.get(), &own) &&
               !own;
    }
    if (!remove) continue;
    a->setRelatedObject(QStringLiteral("day_balance"), nullptr);
    a->setRelatedObject(ruleKey, nullptr);
    transactionObjectsToDelete.insert(a);
  }
  return true;
}

// The same decision as for whole transactions, one level down. The rule is read from the split's
// entry, and a split to be removed is only cut off from that entry and added to the same set,
// transactionObjectsToDelete.
bool KvCDatabaseMergeManager::checkForDeletedSplitTransactionsInSetRecurringRulesMapTable(
    const QList<kvp::ManagedObject*>& splitsA, ObjectMapTable& rules) {
  if (!deletedSplitTransactionIDs) return true;
  for (kvp::ManagedObject* split : splitsA) {
    const QString id = split->stringValue(kDayIdKey);
    if (id.isEmpty()) continue;
    kvp::ManagedObject* entry = split->relatedObject(QStringLiteral("entry"));
    kvp::ManagedObject* rule =
        entry ? entry->relatedObject(QStringLiteral("recurring_rule")) : nullptr;
    bool remove = false;
    if (deletedSplitTransactionIDs->contains(id)) {
      if (rule && structureChangeRecRulesAWinnerA.contains(rule)) {
        if (!deleteSyncDeleteLogObjectForSyncID(id)) return false;
        continue;
      }
      remove = true;
    } else if (!structureChangeRecRulesBWinnerB.isEmpty() &&
               (rule || id.startsWith(QLatin1String("#r#"))) &&
               matchesBWinnerStructureChange(rule, id, rules)) {
      KvErrorPtr own;
      remove =
          !searchSplitEntryWithSyncIDExistingSplitEntryInOtherMocMappedTransactionsInManagedObjectContextError(
              id, split, nullptr, m_mocB.get(), &own) &&
          !own;
    }
    if (!remove) continue;
    split->setRelatedObject(QStringLiteral("entry"), nullptr);
    transactionObjectsToDelete.insert(split);
  }
  return true;
}

// The order of the steps carries the result: drop A's deleted transactions, pair by sync ID, look
// for moved ones in all of B, compare bank data, search all of A, create the rest, then solve the
// conflicts. index holds A's transactions that are still free and queue those of B. A transaction
// has to leave them when it is paired, otherwise it would be paired again or created a second
// time.
bool KvCDatabaseMergeManager::
    mergeTransactionsOfDayBalanceBWithDayBalanceARecurringRulesMapTableError(
        kvp::ManagedObject* dayB, kvp::ManagedObject* dayA, ObjectMapTable& rules,
        KvErrorPtr* error) {
  if (!deletedTransactionIDs) return false;
  // A reference and not a copy: when a deletion is revoked below, the ID leaves the shared set,
  // and the searches and later days treat the transaction as alive.
  QSet<QString>& deleted = *deletedTransactionIDs;
  const QString entriesKey = QStringLiteral("entries");
  const QString ruleKey = QStringLiteral("recurring_rule");
  // The pairs of this day balance (B → A), and their order for the conflict solving, so that
  // questions come in a reproducible order.
  ObjectMapTable mapped;
  QList<kvp::ManagedObject*> pairOrder;
  QSet<kvp::ManagedObject*> pairedA;
  const auto pairUp = [&](kvp::ManagedObject* a, kvp::ManagedObject* b) {
    // If b is paired again, its partner is replaced but it keeps its single place in pairOrder, so
    // its conflicts are solved only once.
    if (!mapped.objectForKey(b)) pairOrder << b;
    mapped.setObjectForKey(a, b);
    pairedA.insert(a);
  };
  // A search by generated prefix may find a transaction that already has its partner; taking
  // it again would merge two transactions into one and lose the other.
  const auto takenA = [&](kvp::ManagedObject* a) {
    return pairedA.contains(a) || specialTransactionsMappingWithAKeys.objectForKey(a);
  };
  const auto takenB = [&](kvp::ManagedObject* b) {
    return mapped.objectForKey(b) || specialTransactionsMappingWithBKeys.objectForKey(b);
  };
  // These pairs may reach into another day or account, which is handled before or after this one.
  // The entry in both directions lets that pass see from either side that the transaction has its
  // partner.
  const auto pairAcross = [&](kvp::ManagedObject* a, kvp::ManagedObject* b) {
    pairUp(a, b);
    specialTransactionsMappingWithBKeys.setObjectForKey(a, b);
    specialTransactionsMappingWithAKeys.setObjectForKey(b, a);
  };
  const auto removeFromA = [&](kvp::ManagedObject* a) {
    a->setRelatedObject(QStringLiteral("day_balance"), nullptr);
    transactionObjectsToDelete.insert(a);
  };

  // A list of its own: taking something out of it does not change the day balance, which is why
  // removeFromA cuts the link separately.
  QList<kvp::ManagedObject*> listA = dayA->relatedObjects(entriesKey);
  if (!deleted.isEmpty()) {
    // Backwards, so that removeAt(i) shifts only transactions that have been looked at already.
    for (qsizetype i = listA.size() - 1; i >= 0; --i) {
      kvp::ManagedObject* a = listA.at(i);
      const QString id = a->stringValue(kDayIdKey);
      const bool isDeleted = !id.isEmpty() && deleted.contains(id);
      // The rule is read only when a structure change can matter (a query per transaction).
      kvp::ManagedObject* rule = (isDeleted ? !structureChangeRecRulesAWinnerA.isEmpty()
                                            : !structureChangeRecRulesBWinnerB.isEmpty())
                                     ? a->relatedObject(ruleKey)
                                     : nullptr;
      if (isDeleted) {
        if (rule && structureChangeRecRulesAWinnerA.contains(rule)) {
          // Revokes the deletion in both places, the set in memory and the log in A. The
          // transaction stays in listA and can be paired below.
          deleted.remove(id);
          if (!deleteSyncDeleteLogObjectForSyncID(id)) return false;
        } else {
          listA.removeAt(i);
          removeFromA(a);
        }
      } else if (isCounterpartOfBWinnerStructureChange(rule, rules)) {
        KvErrorPtr searchError;
        if (searchEntryWithSyncIDExistingEntryInOtherMocInManagedObjectContextError(
                id, a, m_mocB.get(), &searchError))
          continue;
        // A transaction that could not be read in B is not deleted: its delete log would
        // remove it on every synchronised device.
        if (searchError) {
          KvError::chainError(error, searchError);
          return false;
        }
        // The search succeeded and found nothing, so B's new schedule no longer holds this
        // transaction. The log records the removal, and then A's object is taken out.
        writeDeleteLogInAForSyncIDOfKind(id, QStringLiteral("Entry"));
        listA.removeAt(i);
        removeFromA(a);
      }
    }
  }

  // A's free transactions by sync ID. Each pairing takes its entry out, so index.value(id) == a is
  // the test used below for a transaction that is still free. Transactions without an ID are not
  // entered and take no part in the steps that use this test.
  QHash<QString, kvp::ManagedObject*> index;
  for (kvp::ManagedObject* a : std::as_const(listA)) {
    const QString id = a->stringValue(kDayIdKey);
    if (!id.isEmpty()) index.insert(id, a);
  }

  QList<kvp::ManagedObject*> queue;
  const QList<kvp::ManagedObject*> entriesB = dayB->relatedObjects(entriesKey);
  for (kvp::ManagedObject* b : entriesB) {
    const QString id = b->stringValue(kDayIdKey);
    if (!id.isEmpty() && index.contains(id)) {
      // take returns the partner and removes it in one step, so a second transaction of B with the
      // same ID does not get it again.
      pairUp(index.take(id), b);
      continue;
    }
    const bool isDeleted = !id.isEmpty() && deleted.contains(id);
    kvp::ManagedObject* ruleB = (isDeleted ? !structureChangeRecRulesBWinnerB.isEmpty()
                                           : !structureChangeRecRulesAWinnerA.isEmpty())
                                    ? b->relatedObject(ruleKey)
                                    : nullptr;
    if (isDeleted) {
      // A deleted transaction of B is dropped, unless its rule kept B's structure. Then it is
      // queued like a living one and its deletion is revoked.
      if (ruleB && structureChangeRecRulesBWinnerB.contains(ruleB)) {
        queue << b;
        deleted.remove(id);
        if (!deleteSyncDeleteLogObjectForSyncID(id)) return false;
      }
      continue;
    }
    kvp::ManagedObject* ruleBInA = ruleB ? rules.objectForKey(ruleB).value_or(nullptr) : nullptr;
    // Where A's structure won, a transaction of B may be paired but not created. If A does not
    // have it, it belongs to the schedule that was given up and gets a delete log.
    if (ruleBInA && structureChangeRecRulesAWinnerA.contains(ruleBInA)) {
      KvErrorPtr searchError;
      kvp::ManagedObject* found =
          searchEntryWithSyncIDExistingEntryInOtherMocInManagedObjectContextError(
              id, b, m_mocA.get(), &searchError);
      if (found) {
        pairUp(found, b);
        // The ID is that of the transaction found, which may differ from b's after a search by
        // prefix. If it lies on another day it is not in index, and the call does nothing.
        index.remove(found->stringValue(kDayIdKey));
      } else if (searchError) {
        // As on A's side: an unread A is no reason to record B's transaction as deleted.
        KvError::chainError(error, searchError);
        return false;
      } else {
        writeDeleteLogInAForSyncIDOfKind(id, QStringLiteral("Entry"));
      }
      continue;
    }
    queue << b;
  }

  // A's transactions without partner here may have moved to another day or account in B.
  for (kvp::ManagedObject* a : std::as_const(listA)) {
    const QString id = a->stringValue(kDayIdKey);
    // Leaves out the transactions already paired and, where an ID occurs twice in listA, all but
    // the one entered last.
    if (id.isEmpty() || index.value(id) != a) continue;
    if (specialTransactionsMappingWithAKeys.objectForKey(a)) continue;
    KvErrorPtr searchError;
    kvp::ManagedObject* found =
        searchEntryWithSyncIDExistingEntryInOtherMocInManagedObjectContextError(id, a, m_mocB.get(),
                                                                                &searchError);
    // If the one found already has a partner, a stays in index and can still be recognised by its
    // bank data below.
    if (found && !takenB(found)) {
      pairAcross(a, found);
      index.remove(id);
    } else if (searchError) {
      KvError::chainError(error, searchError);
      return false;
    }
  }

  // The same booking imported from the bank on both sides under different IDs.
  if (!queue.isEmpty() && !index.isEmpty()) {
    // Each queued transaction with bank data is compared with those of A that are still free, and
    // the first match is taken. It runs backwards because a match removes item i.
    for (qsizetype i = queue.size() - 1; i >= 0 && !index.isEmpty(); --i) {
      kvp::ManagedObject* b = queue.at(i);
      const auto* entryB = dynamic_cast<const KvCDBasisEntry*>(b);
      if (!entryB || (!entryB->hasHBCIImportData() && !entryB->hasOFXImportData())) continue;
      for (kvp::ManagedObject* a : std::as_const(listA)) {
        const QString id = a->stringValue(kDayIdKey);
        if (id.isEmpty() || index.value(id) != a) continue;
        if (!sameBankImportData(a, b)) continue;
        pairUp(a, b);
        index.remove(id);
        queue.removeAt(i);
        break;
      }
    }
  }

  for (qsizetype i = queue.size() - 1; i >= 0; --i) {
    kvp::ManagedObject* b = queue.at(i);
    // Already paired, either by the search just above or from another day. Left in the queue, it
    // would be searched for and perhaps created a second time.
    if (specialTransactionsMappingWithBKeys.objectForKey(b)) {
      queue.removeAt(i);
      continue;
    }
    KvErrorPtr searchError;
    kvp::ManagedObject* found =
        searchEntryWithSyncIDExistingEntryInOtherMocInManagedObjectContextError(
            b->stringValue(kDayIdKey), b, m_mocA.get(), &searchError);
    // If the one found already has another partner, b stays in the queue and becomes a new
    // transaction in A.
    if (found && !takenA(found)) {
      queue.removeAt(i);
      pairAcross(found, b);
    } else if (searchError) {
      KvError::chainError(error, searchError);
      return false;
    }
  }

  // Runs forwards in B's order, so that the earlier new transactions are already in place when
  // insertAtPositionOfB looks up the position of a later one.
  for (kvp::ManagedObject* b : std::as_const(queue)) {
    KvErrorPtr createError;
    if (!createNewEntryAFromEntryBDayBalanceARecurringRulesMapTableError(b, dayA, rules,
                                                                         &createError) &&
        createError) {
      KvError::chainError(error, createError);
      return false;
    }
  }

  // Solving starts only when all pairs of this day are known, because it is handed the whole table
  // mapped. Transactions just created are not in it: they are copies of B's and have no conflicts.
  for (kvp::ManagedObject* b : std::as_const(pairOrder)) {
    const auto a = mapped.objectForKey(b);
    if (!a) continue;
    if (!solveConflictsBetweenEntryAAndEntryBRecurringRulesMapTableMappedTransactionsWithError(
            *a, b, rules, mapped, error))
      return false;
  }
  // Objects are released last, when neither side is read any more in this pass.
  for (kvp::ManagedObject* b : entriesB) m_mocB->refreshObject(b, false);
  for (kvp::ManagedObject* a : std::as_const(listA)) releaseUnchangedObjectOfA(a);
  // Partners from other days are not in listA, so the pairs are walked through as well.
  for (kvp::ManagedObject* b : std::as_const(pairOrder))
    if (const auto a = mapped.objectForKey(b)) releaseUnchangedObjectOfA(*a);
  return true;
}

// Looks for the exact ID first and, if there is none and the ID begins with "#r#", for the prefix
// before "#id#". A single living hit is returned at once, several are put to the user one after
// the other. Null can mean no match, only deleted ones, cancelled or failed. Only error tells a
// failed read from the rest, so callers that delete on null have to test it.
kvp::ManagedObject*
KvCDatabaseMergeManager::searchEntryWithSyncIDExistingEntryInOtherMocInManagedObjectContextError(
    const QString& syncID, kvp::ManagedObject* existing, kvp::ManagedObjectContext* context,
    KvErrorPtr* error) {
  if (syncID.isEmpty() || !context) return nullptr;
  const QString entity = QStringLiteral("Entry");
  auto results = searchFetchOfEntityInContext(entity, QStringLiteral("sync_unique_id == %@"),
                                              syncID, context, error);
  if (!results) return nullptr;
  const QSet<QString> noIDs;
  const QSet<QString>& deleted = deletedTransactionIDs ? *deletedTransactionIDs : noIDs;
  if (results->isEmpty()) {
    if (!syncID.startsWith(QLatin1String("#r#"))) return nullptr;
    const QString prefix = generatedPrefixOfSyncID(syncID);
    if (prefix.isEmpty()) return nullptr;
    results = searchFetchOfEntityInContext(entity, QStringLiteral("sync_unique_id BEGINSWITH %@"),
                                           prefix, context, error);
    if (!results) return nullptr;
    // In A the deleted ones go before the hits are counted. Of two hits with one deleted, a single
    // one is left, and it is returned without a question.
    if (context == m_mocA.get())
      results->removeIf([&](kvp::ManagedObject* found) {
        return deleted.contains(found->stringValue(kDayIdKey));
      });
  }
  if (results->size() == 1) {
    kvp::ManagedObject* found = results->first();
    return deleted.contains(found->stringValue(kDayIdKey)) ? nullptr : found;
  }
  const bool searchingA = context == m_mocA.get();
  for (kvp::ManagedObject* found : std::as_const(*results)) {
    if (deleted.contains(found->stringValue(kDayIdKey))) continue;
    if (isThreadCancelled()) return nullptr;
    // The first object shown is A's and the second B's, whichever side is being searched.
    const quint64 answer = askTheUserAboutSameObjectsObjectAObjectBUserDict(
        kvp::tr("_TRANSACTIONS_SAME_QUEST", "KvCDatabaseMerge"),
        QVariant::fromValue<kvp::ManagedObject*>(searchingA ? found : existing),
        QVariant::fromValue<kvp::ManagedObject*>(searchingA ? existing : found), std::nullopt);
    if (answer == AnswerSameObject) return found;
    // "Not the same" goes on to the next hit. Any other answer ends the search without a result.
    if (answer != AnswerNotSameObject) return nullptr;
  }
  return nullptr;
}

// Removes every log in A for this ID, so that the deletion is no longer recorded. No log at all
// also gives false, which the callers above treat as a failure, so it is meant for IDs known to be
// recorded as deleted.
bool KvCDatabaseMergeManager::deleteSyncDeleteLogObjectForSyncID(const QString& syncID) {
  if (syncID.isEmpty() || !m_mocA) return false;
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("SyncDeleteLog"));
  request.setPredicate(
      kvp::Predicate::format(QStringLiteral("id_of_deleted_object == %@"), syncID));
  kvp::StoreError fetchError;
  const auto logs = m_mocA->executeFetchRequest(request, &fetchError);
  if (!logs || logs->isEmpty()) return false;
  for (kvp::ManagedObject* log : *logs) m_mocA->deleteObject(log);
  return true;
}

// Only records the removal. If A holds an object with this ID, the caller has to take it out
// itself.
void KvCDatabaseMergeManager::writeDeleteLogInAForSyncIDOfKind(const QString& syncID,
                                                               const QString& kind) {
  // A log without ID would name nothing.
  if (syncID.isEmpty()) return;
  kvp::ManagedObject* log =
      m_mocA->insertNewObjectForEntityForName(QStringLiteral("SyncDeleteLog"));
  if (!log) return;
  log->setValueForKey(syncID, QStringLiteral("id_of_deleted_object"));
  log->setValueForKey(kind, QStringLiteral("object_kind"));
}

// B's related objects belong to another context and cannot be linked to a. Each is replaced by its
// counterpart from the tables, and one without a counterpart is left out, so the copy then has no
// category or no contact.
void KvCDatabaseMergeManager::copyRelationsOfBasisEntryBToNewA(kvp::ManagedObject* b,
                                                               kvp::ManagedObject* a) {
  if (kvp::ManagedObject* category = b->relatedObject(QStringLiteral("category")))
    if (const auto mapped = mappedCategories.objectForKey(category))
      a->setRelatedObject(QStringLiteral("category"), *mapped);
  if (kvp::ManagedObject* contact = b->relatedObject(QStringLiteral("transfer_contact"))) {
    if (const auto contactA = mappedContacts.objectForKey(contact)) {
      a->setRelatedObject(QStringLiteral("transfer_contact"), *contactA);
      // The relation is set only if its counterpart belongs to the very contact just set.
      // Otherwise the transaction would name one contact and the account of another.
      if (kvp::ManagedObject* relation =
              b->relatedObject(QStringLiteral("transfer_account_relation")))
        if (const auto relationA = mappedContactAccountRelations.objectForKey(relation))
          if ((*relationA)->relatedObject(QStringLiteral("contact")) == *contactA)
            a->setRelatedObject(QStringLiteral("transfer_account_relation"), *relationA);
    }
  }
}

// Builds A's copy in steps: plain values, relations through the tables, splits, the place in the
// day, and last the sync ID and change date. The partner of a transfer is not linked here, as it
// may not exist in A yet; b is only noted in transactionsFromBToCheckTransfersWithBWinner.
kvp::ManagedObject*
KvCDatabaseMergeManager::createNewEntryAFromEntryBDayBalanceARecurringRulesMapTableError(
    kvp::ManagedObject* b, kvp::ManagedObject* dayA, ObjectMapTable& rules, KvErrorPtr* error) {
  if (!b || !dayA) return nullptr;
  kvp::ManagedObject* a = m_mocA->insertNewObjectForEntityForName(QStringLiteral("Entry"));
  if (!a) return nullptr;
  for (const char* key :
       {"amount", "title", "comment", "tags", "check_number", "kind", "reconcile_state",
        "transfer_text", "valuta_date", "info_dict", "import_data_identifier", "flag", "is_active",
        "calendar_event_uid", "original_date"})
    copyDayPrimitive(b, a, QLatin1String(key));
  copyRelationsOfBasisEntryBToNewA(b, a);
  // A rule without a counterpart in A leaves the copy without a rule; the transaction is created
  // all the same.
  if (kvp::ManagedObject* rule = b->relatedObject(QStringLiteral("recurring_rule")))
    if (const auto ruleA = rules.objectForKey(rule))
      a->setRelatedObject(QStringLiteral("recurring_rule"), *ruleA);
  for (kvp::ManagedObject* split : b->relatedObjects(QStringLiteral("splits"))) {
    KvErrorPtr splitError;
    if (!createNewSplitEntryAFromSplitEntryBMainEntryAError(split, a, &splitError) && splitError) {
      KvError::chainError(error, splitError);
      return nullptr;
    }
  }
  if (b->relatedObject(QStringLiteral("transfer_entry")))
    transactionsFromBToCheckTransfersWithBWinner.insert(b);
  specialTransactionsMapTable.setObjectForKey(a, b);
  insertAtPositionOfB(a, b, dayA, QStringLiteral("day_balance"), QStringLiteral("entries"));
  // ID and date are written after everything else, so that the copy ends with B's own date,
  // whatever the steps before did to it.
  copyDayPrimitive(b, a, kDayIdKey);
  copyDayPrimitive(b, a, kDayStampKey);
  return a;
}

// Same procedure as for a whole transaction, with the place taken from the order of the splits in
// B's entry. flag, is_active, calendar_event_uid, original_date and the rule are not copied for a
// split.
kvp::ManagedObject* KvCDatabaseMergeManager::createNewSplitEntryAFromSplitEntryBMainEntryAError(
    kvp::ManagedObject* b, kvp::ManagedObject* entryA, KvErrorPtr*) {
  if (!b || !entryA) return nullptr;
  kvp::ManagedObject* a = m_mocA->insertNewObjectForEntityForName(QStringLiteral("SplitEntry"));
  if (!a) return nullptr;
  for (const char* key :
       {"amount", "title", "comment", "tags", "check_number", "kind", "reconcile_state",
        "transfer_text", "valuta_date", "info_dict", "import_data_identifier"})
    copyDayPrimitive(b, a, QLatin1String(key));
  copyRelationsOfBasisEntryBToNewA(b, a);
  // A split can be one side of a transfer too. It goes into the same set as whole transactions, so
  // whoever reads that set has to expect both kinds.
  if (b->relatedObject(QStringLiteral("transfer_entry")))
    transactionsFromBToCheckTransfersWithBWinner.insert(b);
  specialTransactionsMapTable.setObjectForKey(a, b);
  insertAtPositionOfB(a, b, entryA, QStringLiteral("entry"), QStringLiteral("splits"));
  // As with transactions, the ID and B's change date come after the insertion.
  copyDayPrimitive(b, a, kDayIdKey);
  copyDayPrimitive(b, a, kDayStampKey);
  return a;
}

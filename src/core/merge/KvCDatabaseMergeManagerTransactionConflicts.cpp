// Differences of a recognised pair of transactions or splits: B's values when B wins, A's when A
// wins, otherwise the user decides (values, then comments and tags, which may be joined).
// Differing day balances, main transactions and transfer partners are only recorded here and
// settled after all accounts. The splits of a pair are recognised and merged like transactions.
// The result's change date is the later of the two, never after the merge's clock.

#include "KvCDatabaseMergeManager.h"

#include "KvCTagKeywordManager.h"
#include "KvHelper.h"

#include "Decimal.h"
#include "Localization.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"

#include <QtCore/QHash>

namespace {

const QString kPairIdKey = QStringLiteral("sync_unique_id");
const QString kPairStampKey = QStringLiteral("sync_last_change_date");

// This is the one test for a missing value here; an empty text that is stored counts as present.
bool pairValueAbsent(const QVariant& value) { return !value.isValid() || value.isNull(); }

// The primitive setter is bracketed by hand with the two change notifications.
// setFinalChangeDateOfA writes the primitive without them, so the two ways of writing are not
// interchangeable.
void setPairValueNotifying(kvp::ManagedObject* object, const QString& key, const QVariant& value) {
  object->willChangeValueForKey(key);
  object->setPrimitiveValueForKey(value, key);
  object->didChangeValueForKey(key);
}

// Both missing, or both present and equal; an empty text is not a missing one.
bool pairValuesEqual(const kvp::ManagedObject* a, const kvp::ManagedObject* b, const QString& key,
                     bool number) {
  const QVariant x = a->primitiveValueForKey(key), y = b->primitiveValueForKey(key);
  if (pairValueAbsent(x) || pairValueAbsent(y)) return pairValueAbsent(x) == pairValueAbsent(y);
  // Amounts are compared as decimals, because their textual forms need not match for equal
  // numbers.
  if (number) return a->decimalValue(key) == b->decimalValue(key);
  return x.toString() == y.toString();
}

// Both missing or empty, or equal.
bool pairTextsEqual(const QString& x, const QString& y) {
  return (x.isEmpty() && y.isEmpty()) || x == y;
}

// The time of day is ignored: 09:00 and 17:00 on one day count as equal. Two missing dates are
// equal, a missing one and a present one are not.
bool pairSameDay(const kvp::ManagedObject* a, const kvp::ManagedObject* b, const QString& key) {
  const QDateTime x = a->dateValue(key), y = b->dateValue(key);
  if (!x.isValid() || !y.isValid()) return x.isValid() == y.isValid();
  return KvHelper::helper()->sameDateDate2(x, y);
}

// The map is keyed by B's object and yields A's. Two missing objects are equal, one missing object
// is a difference, and an object of B without an entry in the map differs from whatever A has.
bool pairMappedEqual(kvp::ManagedObject* objectA, kvp::ManagedObject* objectB,
                     const KvCDatabaseMergeManager::ObjectMapTable& map) {
  if (!objectA || !objectB) return objectA == objectB;
  return map.objectForKey(objectB).value_or(nullptr) == objectA;
}

// Order does not matter, but both directions must be checked because a list may repeat a tag: [x,
// x] and [x, y] have the same size and pass the first loop, and only the second one notices y.
bool sameTagSets(const QStringList& x, const QStringList& y) {
  if (x.size() != y.size()) return false;
  for (const QString& tag : x)
    if (!y.contains(tag)) return false;
  for (const QString& tag : y)
    if (!x.contains(tag)) return false;
  return true;
}

QVariant pairObjectVariant(kvp::ManagedObject* object) {
  return QVariant::fromValue<kvp::ManagedObject*>(object);
}

}  // namespace

// Decides whether the user has to be asked about the values of a pair. Comments and tags are left
// out because mergeCommentsAndTagsOfAAndB asks about them separately. The order of the checks
// matters: the transfer partner ends the comparison early, so what must count for transfers too
// has to stand before it.
bool KvCDatabaseMergeManager::basisEntryValuesDiffer(kvp::ManagedObject* a, kvp::ManagedObject* b,
                                                     bool transaction) const {
  if (!pairValuesEqual(a, b, QStringLiteral("title"), false) ||
      !pairValuesEqual(a, b, QStringLiteral("amount"), true))
    return true;
  // Splits are not compared on these two values, which matches
  // transferRelevantAttributesFromSplitBToSplitA, where they are not copied either.
  if (transaction && (!pairValuesEqual(a, b, QStringLiteral("is_active"), false) ||
                      !pairValuesEqual(a, b, QStringLiteral("flag"), false)))
    return true;
  if (!pairValuesEqual(a, b, QStringLiteral("check_number"), false) ||
      !pairValuesEqual(a, b, QStringLiteral("kind"), false) ||
      !pairValuesEqual(a, b, QStringLiteral("reconcile_state"), false) ||
      !pairSameDay(a, b, QStringLiteral("valuta_date")) ||
      !pairValuesEqual(a, b, QStringLiteral("import_data_identifier"), false))
    return true;
  // A category of B that has no counterpart in A counts as a difference.
  if (!pairMappedEqual(a->relatedObject(QStringLiteral("category")),
                       b->relatedObject(QStringLiteral("category")), mappedCategories))
    return true;
  // A partner transaction is settled after all accounts; here it counts as equal.
  if (a->relatedObject(QStringLiteral("transfer_entry")) ||
      b->relatedObject(QStringLiteral("transfer_entry")))
    return false;
  // A contact takes precedence over the free text: as soon as one side has a contact, contact and
  // account relation decide and transfer_text is not looked at. With a contact on one side only,
  // the pair differs.
  kvp::ManagedObject* contactA = a->relatedObject(QStringLiteral("transfer_contact"));
  kvp::ManagedObject* contactB = b->relatedObject(QStringLiteral("transfer_contact"));
  if (contactA || contactB)
    return !contactA || !contactB || !pairMappedEqual(contactA, contactB, mappedContacts) ||
           !pairMappedEqual(a->relatedObject(QStringLiteral("transfer_account_relation")),
                            b->relatedObject(QStringLiteral("transfer_account_relation")),
                            mappedContactAccountRelations);
  return !pairTextsEqual(a->stringValue(QStringLiteral("transfer_text")),
                         b->stringValue(QStringLiteral("transfer_text")));
}

// Writes the result into A and leaves B as it is. An answer other than "both" or "take B" keeps
// A's value. The comment is settled before the tags, each with its own question.
void KvCDatabaseMergeManager::mergeCommentsAndTagsOfAAndB(kvp::ManagedObject* a,
                                                          kvp::ManagedObject* b,
                                                          const char* commentKey,
                                                          const char* tagsKey,
                                                          const QVariant& contextObject) {
  const QString commentName = QStringLiteral("comment");
  const QString commentA = a->stringValue(commentName), commentB = b->stringValue(commentName);
  // Qt treats a null and an empty string as equal in this comparison, so a missing comment against
  // an empty one raises no question.
  if ((!commentA.isNull() || !commentB.isNull()) && commentA != commentB) {
    const quint64 answer =
        askTheUserAboutConflictObjectsObjectAObjectBAllowBothPropertyToHighlightUserDictContextObject(
            kvp::tr(commentKey, "KvCDatabaseMerge"), pairObjectVariant(a), pairObjectVariant(b),
            true, commentName, std::nullopt, contextObject);
    // Joining puts B's comment on a new line: "x" and "y" become "x\ny". If A's is empty, B's is
    // taken without a leading line break; if B's is empty, A stays untouched. The arg call applies
    // to the small literal alone, so a "%1" inside A's comment is not replaced.
    if (answer == AnswerBoth && !commentB.isEmpty())
      setPairValueNotifying(
          a, commentName,
          commentA.isEmpty() ? commentB : commentA + QStringLiteral("\n%1").arg(commentB));
    else if (answer == AnswerTakeB)
      setPairValueNotifying(a, commentName, b->primitiveValueForKey(commentName));
  }
  // The comment question may have been cancelled; no second question must follow then.
  if (isThreadCancelled()) return;
  const QString tagsName = QStringLiteral("tags");
  const QString tagsA = a->stringValue(tagsName), tagsB = b->stringValue(tagsName);
  if ((tagsA.isEmpty() && tagsB.isEmpty()) || tagsA == tagsB) return;
  const QStringList listA = KvCTagKeywordManager::tagsFromString(tagsA);
  const QStringList listB = KvCTagKeywordManager::tagsFromString(tagsB);
  // The stored texts may differ merely in the order of the tags; that is no conflict, and A keeps
  // its own order.
  if (sameTagSets(listA, listB)) return;
  const quint64 answer =
      askTheUserAboutConflictObjectsObjectAObjectBAllowBothPropertyToHighlightUserDictContextObject(
          kvp::tr(tagsKey, "KvCDatabaseMerge"), pairObjectVariant(a), pairObjectVariant(b), true,
          QStringLiteral("tag"), std::nullopt, contextObject);
  if (answer == AnswerBoth && !tagsB.isEmpty()) {
    if (tagsA.isEmpty()) {
      setPairValueNotifying(a, tagsName, tagsB);
    } else {
      // A's tags come first in their order, followed by those of B that are not there yet: [x, y]
      // and [y, z] give [x, y, z].
      QStringList joined = listA;
      for (const QString& tag : listB)
        if (!joined.contains(tag)) joined << tag;
      setPairValueNotifying(a, tagsName, KvCTagKeywordManager::tagsStringFromTagsArray(joined));
    }
  } else if (answer == AnswerTakeB) {
    // The primitive value is copied rather than the text read above, so a value missing in B is
    // also missing in A afterwards.
    setPairValueNotifying(a, tagsName, b->primitiveValueForKey(tagsName));
  }
}

// Used when B wins without a question. B's values replace A's even when they are missing, so a
// comment deleted in B disappears from A as well.
void KvCDatabaseMergeManager::takeCommentAndTagsOfBIntoA(kvp::ManagedObject* b,
                                                         kvp::ManagedObject* a) {
  for (const char* key : {"tags", "comment"})
    setPairValueNotifying(a, QLatin1String(key), b->primitiveValueForKey(QLatin1String(key)));
}

// Takes both dates as parameters because they have to be read before the merge changes A. Example:
// A 10:00, B 12:00 and a merge clock of 11:00 give 12:00 first and then 11:00. A missing date
// loses against a present one, and without a valid clock there is no upper limit.
void KvCDatabaseMergeManager::setFinalChangeDateOfA(kvp::ManagedObject* a, const QDateTime& dateA,
                                                    const QDateTime& dateB) {
  QDateTime date = dateA;
  if (dateB.isValid() && (!dateA.isValid() || dateA < dateB)) date = dateB;
  if (date.isValid() && m_currentSyncDate.isValid() && date > m_currentSyncDate)
    date = m_currentSyncDate;
  // Writing only when the date differs keeps an otherwise unchanged object free of a needless
  // change. Two invalid dates compare as equal, so nothing is written for them.
  if (a->dateValue(kPairStampKey) != date)
    a->setPrimitiveValueForKey(date.isValid() ? QVariant(date) : QVariant(), kPairStampKey);
}

// Merges B's transaction into its recognised counterpart A, in three steps: own values, splits,
// change date. A false result means a missing object or a failed merge of the splits; a cancelled
// question is not reported through the return value, so callers have to look at the cancel state
// themselves.
bool KvCDatabaseMergeManager::
    solveConflictsBetweenEntryAAndEntryBRecurringRulesMapTableMappedTransactionsWithError(
        kvp::ManagedObject* a, kvp::ManagedObject* b, ObjectMapTable& rules,
        ObjectMapTable& mappedTransactions, KvErrorPtr* error) {
  if (!a || !b) return false;
  const QString mediaEntity = QStringLiteral("MediaObject");
  const QString mediaKey = QStringLiteral("media_objects");
  // Media on either side put the pair into the special map whatever the dates say, so this stands
  // before the date comparison. The map is keyed by B's object and holds A's.
  if (basisEntryHasMembersOfEntity(a, mediaEntity, mediaKey) ||
      basisEntryHasMembersOfEntity(b, mediaEntity, mediaKey))
    specialTransactionsMapTable.setObjectForKey(a, b);
  const QDateTime dateA = a->dateValue(kPairStampKey), dateB = b->dateValue(kPairStampKey);
  // Two valid and equal stamps mean there is nothing to settle in the values. If both stamps are
  // missing the pair is not taken as equal and goes through the winner decision.
  if (!(dateA.isValid() && dateB.isValid() && dateA == dateB)) {
    // The result has three outcomes: B means its values are copied, null means the user decides,
    // and A falls through both branches below, so A stays as it is and nothing is recorded for
    // later.
    kvp::ManagedObject* w = winnerObjectForSyncDateAObjectAAndSyncDateBObjectB(dateA, a, dateB, b);
    kvp::ManagedObject* dayA = a->relatedObject(QStringLiteral("day_balance"));
    kvp::ManagedObject* dayB = b->relatedObject(QStringLiteral("day_balance"));
    // A day balance missing on one side is not a difference here. If both exist, they differ
    // unless B's is mapped to exactly A's.
    const bool dayDiffers =
        dayA && dayB && mappedDayBalances.objectForKey(dayB).value_or(nullptr) != dayA;
    const QString transferKey = QStringLiteral("transfer_entry");
    const bool transfer = a->relatedObject(transferKey) || b->relatedObject(transferKey);
    // The transfer partner and the day balance are not copied by the transfer methods. B is
    // therefore noted in the "B winner" sets, and the pair goes into the special map so that A can
    // be found from B later.
    if (w == b) {
      transferRelevantAttributesFromEntryBToEntryA(b, a);
      takeCommentAndTagsOfBIntoA(b, a);
      if (transfer) transactionsFromBToCheckTransfersWithBWinner.insert(b);
      if (dayDiffers) transactionsFromBToCheckDayBalancesWithBWinner.insert(b);
      if (transfer || dayDiffers) specialTransactionsMapTable.setObjectForKey(a, b);
    } else if (!w && !isThreadCancelled()) {
      if (dayDiffers) {
        transactionsFromBToCheckDayBalancesWithConflict.insert(b);
        specialTransactionsMapTable.setObjectForKey(a, b);
      }
      // The user is asked only if a compared value really differs, since && stops before the
      // question otherwise. Joining makes no sense for these values, so "both" is not offered.
      if (basisEntryValuesDiffer(a, b, true) &&
          askTheUserAboutConflictObjectsObjectAObjectBAllowBothPropertyToHighlightUserDictContextObject(
              kvp::tr("_TRANSACTIONS_CONFLICT_QUEST", "KvCDatabaseMerge"), pairObjectVariant(a),
              pairObjectVariant(b), false, QString(), std::nullopt, QVariant()) == AnswerTakeB)
        transferRelevantAttributesFromEntryBToEntryA(b, a);
      // Comments and tags are asked about even if the values were equal or the user kept A's,
      // because each is a decision of its own.
      if (!isThreadCancelled())
        mergeCommentsAndTagsOfAAndB(a, b, "_TRANSACTIONS_CONFLICT_COMMENT",
                                    "_TRANSACTIONS_CONFLICT_TAGS", QVariant());
      if (transfer) {
        transactionsFromBToCheckTransfersWithConflict.insert(b);
        specialTransactionsMapTable.setObjectForKey(a, b);
      }
    }
  }
  const QString splitEntity = QStringLiteral("SplitEntry");
  const QString splitsKey = QStringLiteral("splits");
  // This stands outside the date check, so splits are merged even when the stamps of the two
  // transactions are equal. One side having splits is enough, since the other may have lost or
  // gained them.
  if (basisEntryHasMembersOfEntity(a, splitEntity, splitsKey) ||
      basisEntryHasMembersOfEntity(b, splitEntity, splitsKey)) {
    specialTransactionsMapTable.setObjectForKey(a, b);
    // The merge of the splits takes B before A, the reverse of the method it is called from.
    if (!mergeSplitsOfEntryBWithSplitsOfEntryARecurringRulesMapTableMappedTransactionsError(
            b, a, rules, mappedTransactions, error))
      return false;
  }
  // Comes last and uses the stamps read at the start. If the splits fail, the method has already
  // returned and A keeps its old stamp.
  setFinalChangeDateOfA(a, dateA, dateB);
  return true;
}

// Copies what transactions and splits have in common, with B as the first parameter. Plain values
// are overwritten even if B has none. Related objects must not be copied directly, since B's
// belong to the other database; they are translated through the mapping tables.
void KvCDatabaseMergeManager::transferRelevantBasisAttributesFromBToA(kvp::ManagedObject* b,
                                                                      kvp::ManagedObject* a) {
  for (const char* key : {"amount", "check_number", "kind", "reconcile_state", "title",
                          "transfer_text", "valuta_date", "info_dict", "import_data_identifier"})
    setPairValueNotifying(a, QLatin1String(key), b->primitiveValueForKey(QLatin1String(key)));
  const QString categoryKey = QStringLiteral("category");
  // Three cases: a mapped category is set if it is a different one, an unmapped one leaves A's
  // category alone, and a missing one in B clears A's.
  if (kvp::ManagedObject* category = b->relatedObject(categoryKey)) {
    const auto mapped = mappedCategories.objectForKey(category);
    if (mapped && *mapped != a->relatedObject(categoryKey))
      a->setRelatedObject(categoryKey, *mapped);
  } else if (a->relatedObject(categoryKey)) {
    a->setRelatedObject(categoryKey, nullptr);
  }
  const QString contactKey = QStringLiteral("transfer_contact");
  const QString relationKey = QStringLiteral("transfer_account_relation");
  kvp::ManagedObject* contactB = b->relatedObject(contactKey);
  if (contactB) {
    kvp::ManagedObject* contactA = mappedContacts.objectForKey(contactB).value_or(nullptr);
    if (contactA && contactA != a->relatedObject(contactKey))
      a->setRelatedObject(contactKey, contactA);
    // The relation is accepted only if it belongs to the contact found for A; otherwise it stays
    // null and A's relation is cleared. This keeps an account relation of one contact from being
    // attached to another.
    kvp::ManagedObject* relationA = nullptr;
    if (kvp::ManagedObject* relationB = b->relatedObject(relationKey)) {
      kvp::ManagedObject* mapped =
          mappedContactAccountRelations.objectForKey(relationB).value_or(nullptr);
      if (mapped && contactA && mapped->relatedObject(QStringLiteral("contact")) == contactA)
        relationA = mapped;
    }
    if (relationA != a->relatedObject(relationKey)) a->setRelatedObject(relationKey, relationA);
  } else if (a->relatedObject(contactKey)) {
    // B has no contact, so A loses its contact together with the relation that depends on it.
    a->setRelatedObject(contactKey, nullptr);
    a->setRelatedObject(relationKey, nullptr);
  }
}

// Adds to the common values those that a transaction has and a split does not get.
void KvCDatabaseMergeManager::transferRelevantAttributesFromEntryBToEntryA(kvp::ManagedObject* b,
                                                                           kvp::ManagedObject* a) {
  if (!a || !b) return;
  transferRelevantBasisAttributesFromBToA(b, a);
  for (const char* key : {"is_active", "flag", "original_date"})
    setPairValueNotifying(a, QLatin1String(key), b->primitiveValueForKey(QLatin1String(key)));
  const QVariant uid = b->primitiveValueForKey(QStringLiteral("calendar_event_uid"));
  // Unlike the other values, a missing identifier in B does not erase the one in A.
  if (!pairValueAbsent(uid)) setPairValueNotifying(a, QStringLiteral("calendar_event_uid"), uid);
}

void KvCDatabaseMergeManager::transferRelevantAttributesFromSplitBToSplitA(kvp::ManagedObject* b,
                                                                           kvp::ManagedObject* a) {
  if (!a || !b) return;
  transferRelevantBasisAttributesFromBToA(b, a);
}

// Pairs the splits in stages and merges them only afterwards: drop A's deleted splits, pair by
// identifier, look for A's leftovers in all of B, look for B's leftovers in all of A, create what
// remains in B. The order matters, because a split must have had every chance of a partner before
// it is created anew. Returns false if the set of deletions is missing, a search or a creation
// fails, or the delete log cannot be updated.
bool KvCDatabaseMergeManager::
    mergeSplitsOfEntryBWithSplitsOfEntryARecurringRulesMapTableMappedTransactionsError(
        kvp::ManagedObject* b, kvp::ManagedObject* a, ObjectMapTable& rules,
        ObjectMapTable& mappedTransactions, KvErrorPtr* error) {
  if (!deletedSplitTransactionIDs) return false;
  QSet<QString>& deleted = *deletedSplitTransactionIDs;
  const QString splitsKey = QStringLiteral("splits");
  const QString ruleKey = QStringLiteral("recurring_rule");
  // pairs maps B's split to A's. pairOrder remembers the order in which B's splits were first
  // paired, so that questions to the user follow that order; pairing a split again replaces its
  // partner without a second entry.
  ObjectMapTable pairs;
  QList<kvp::ManagedObject*> pairOrder;
  const auto pairUp = [&](kvp::ManagedObject* splitA, kvp::ManagedObject* splitB) {
    if (!pairs.objectForKey(splitB)) pairOrder << splitB;
    pairs.setObjectForKey(splitA, splitB);
  };
  // For partners found by a search beyond the two split lists. Both directions are also kept in
  // the manager's tables, which outlive this call, so that neither split is matched or created
  // again when another transaction is merged.
  const auto pairAcross = [&](kvp::ManagedObject* splitA, kvp::ManagedObject* splitB) {
    pairUp(splitA, splitB);
    specialTransactionsMappingWithBKeys.setObjectForKey(splitA, splitB);
    specialTransactionsMappingWithAKeys.setObjectForKey(splitB, splitA);
  };
  QList<kvp::ManagedObject*> listA = a->relatedObjects(splitsKey);
  // Detaches the split from its transaction and only collects it for deletion. It also leaves
  // listA, so the later stages do not see it.
  const auto removeFromA = [&](qsizetype i) {
    kvp::ManagedObject* split = listA.takeAt(i);
    split->setRelatedObject(QStringLiteral("entry"), nullptr);
    transactionObjectsToDelete.insert(split);
  };
  // Without recorded structure changes of recurring rules, both rules stay null and the special
  // cases for them drop out.
  const bool rulesMatter =
      !structureChangeRecRulesAWinnerA.isEmpty() || !structureChangeRecRulesBWinnerB.isEmpty();
  kvp::ManagedObject* ruleA = rulesMatter ? a->relatedObject(ruleKey) : nullptr;
  if (!deleted.isEmpty()) {
    // Runs backwards because removeFromA shortens the list: taking index 2 leaves indexes 0 and 1
    // where they are.
    for (qsizetype i = listA.size() - 1; i >= 0; --i) {
      kvp::ManagedObject* split = listA.at(i);
      const QString id = split->stringValue(kPairIdKey);
      if (!id.isEmpty() && deleted.contains(id)) {
        // A's rule won its structure change, so A's split outlives the deletion. The identifier
        // must leave both the set and the delete log, or the split would still count as deleted.
        if (ruleA && structureChangeRecRulesAWinnerA.contains(ruleA)) {
          deleted.remove(id);
          if (!deleteSyncDeleteLogObjectForSyncID(id)) return false;
        } else {
          removeFromA(i);
        }
      } else if (isCounterpartOfBWinnerStructureChange(ruleA, rules)) {
        // B's structure change won, so a split of A that cannot be found in B is obsolete: it is
        // removed and its deletion logged. No mapping table is passed, so several hits by prefix
        // go straight to the user instead of being compared by content.
        KvErrorPtr searchError;
        if (searchSplitEntryWithSyncIDExistingSplitEntryInOtherMocMappedTransactionsInManagedObjectContextError(
                id, split, nullptr, m_mocB.get(), &searchError))
          continue;
        // A split that could not be read in B is not deleted everywhere.
        if (searchError) {
          KvError::chainError(error, searchError);
          return false;
        }
        writeDeleteLogInAForSyncIDOfKind(id, QStringLiteral("SplitEntry"));
        removeFromA(i);
      }
    }
  }
  // Splits without an identifier are not indexed and can find no partner this way. If an
  // identifier occurs twice in A, the later split stands in the index.
  QHash<QString, kvp::ManagedObject*> index;
  for (kvp::ManagedObject* split : std::as_const(listA)) {
    const QString id = split->stringValue(kPairIdKey);
    if (!id.isEmpty()) index.insert(id, split);
  }
  QSet<kvp::ManagedObject*> pairedA;
  kvp::ManagedObject* ruleB = rulesMatter ? b->relatedObject(ruleKey) : nullptr;
  kvp::ManagedObject* ruleBInA = ruleB ? rules.objectForKey(ruleB).value_or(nullptr) : nullptr;
  QList<kvp::ManagedObject*> queue;
  const QList<kvp::ManagedObject*> splitsB = b->relatedObjects(splitsKey);
  for (kvp::ManagedObject* splitB : splitsB) {
    const QString id = splitB->stringValue(kPairIdKey);
    // take removes the entry, so a split of A is handed out once; a second split of B with the
    // same identifier goes on to the checks below.
    if (!id.isEmpty() && index.contains(id)) {
      kvp::ManagedObject* splitA = index.take(id);
      pairUp(splitA, splitB);
      pairedA.insert(splitA);
      continue;
    }
    // A split recorded as deleted is not brought back from B, unless B's rule won its structure
    // change. In that case it is queued for creation and its deletion is revoked.
    if (!id.isEmpty() && deleted.contains(id)) {
      if (ruleB && structureChangeRecRulesBWinnerB.contains(ruleB)) {
        queue << splitB;
        deleted.remove(id);
        if (!deleteSyncDeleteLogObjectForSyncID(id)) return false;
      }
      continue;
    }
    // A's rule won the structure change, so a split of B may join one that exists in A but is not
    // created anew. If the search finds none, its deletion is logged; a failed search must not be
    // mistaken for that and ends the merge.
    if (ruleBInA && structureChangeRecRulesAWinnerA.contains(ruleBInA)) {
      KvErrorPtr searchError;
      kvp::ManagedObject* found =
          searchSplitEntryWithSyncIDExistingSplitEntryInOtherMocMappedTransactionsInManagedObjectContextError(
              id, splitB, &mappedTransactions, m_mocA.get(), &searchError);
      if (found) {
        pairUp(found, splitB);
        pairedA.insert(found);
        // The split found may still be in the index; without this, a later split of B with the
        // same identifier could take it too.
        index.remove(found->stringValue(kPairIdKey));
      } else if (searchError) {
        KvError::chainError(error, searchError);
        return false;
      } else {
        writeDeleteLogInAForSyncIDOfKind(id, QStringLiteral("SplitEntry"));
      }
      continue;
    }
    queue << splitB;
  }
  // Splits of A still without a partner are looked for in the whole of B, since their counterpart
  // may sit under another transaction there. If nothing is found, the split simply stays in A.
  for (kvp::ManagedObject* splitA : std::as_const(listA)) {
    if (pairedA.contains(splitA) || specialTransactionsMappingWithAKeys.objectForKey(splitA))
      continue;
    KvErrorPtr searchError;
    kvp::ManagedObject* found =
        searchSplitEntryWithSyncIDExistingSplitEntryInOtherMocMappedTransactionsInManagedObjectContextError(
            splitA->stringValue(kPairIdKey), splitA, &mappedTransactions, m_mocB.get(),
            &searchError);
    // A split found by its generated prefix that already has its partner is not taken twice.
    if (found && !pairs.objectForKey(found) &&
        !specialTransactionsMappingWithBKeys.objectForKey(found)) {
      pairAcross(splitA, found);
      pairedA.insert(splitA);
    } else if (searchError) {
      KvError::chainError(error, searchError);
      return false;
    }
  }
  // The same search in the other direction for B's queued splits. It runs backwards because
  // entries are removed on the way.
  for (qsizetype i = queue.size() - 1; i >= 0; --i) {
    kvp::ManagedObject* splitB = queue.at(i);
    // The previous stage may have given this queued split a partner in A; left in the queue, it
    // would be created a second time.
    if (specialTransactionsMappingWithBKeys.objectForKey(splitB)) {
      queue.removeAt(i);
      continue;
    }
    KvErrorPtr searchError;
    kvp::ManagedObject* found =
        searchSplitEntryWithSyncIDExistingSplitEntryInOtherMocMappedTransactionsInManagedObjectContextError(
            splitB->stringValue(kPairIdKey), splitB, &mappedTransactions, m_mocA.get(),
            &searchError);
    if (found && !pairedA.contains(found) &&
        !specialTransactionsMappingWithAKeys.objectForKey(found)) {
      queue.removeAt(i);
      pairAcross(found, splitB);
    } else if (searchError) {
      KvError::chainError(error, searchError);
      return false;
    }
  }
  for (kvp::ManagedObject* splitB : std::as_const(queue)) {
    specialTransactionsMapTable.setObjectForKey(a, b);
    KvErrorPtr createError;
    // The creation counts as failed only if it also reports an error; a plain false lets the loop
    // go on.
    if (!createNewSplitEntryAFromSplitEntryBMainEntryAError(splitB, a, &createError) &&
        createError) {
      KvError::chainError(error, createError);
      return false;
    }
  }
  // Values are merged once the pairing is complete, so a question to the user cannot influence
  // which splits belong together.
  for (kvp::ManagedObject* splitB : std::as_const(pairOrder))
    if (const auto splitA = pairs.objectForKey(splitB))
      solveConflictsBetweenSplitAAndSplitBMappedTransactionsWithError(*splitA, splitB,
                                                                      mappedTransactions, error);
  // B's splits are refreshed only now because the merge above still reads them.
  for (kvp::ManagedObject* splitB : splitsB) m_mocB->refreshObject(splitB, false);
  for (kvp::ManagedObject* splitA : std::as_const(listA)) releaseUnchangedObjectOfA(splitA);
  // Partners of A that belong to another transaction are not in listA and are reached through the
  // pairs instead.
  for (kvp::ManagedObject* splitB : std::as_const(pairOrder))
    if (const auto splitA = pairs.objectForKey(splitB)) releaseUnchangedObjectOfA(*splitA);
  return true;
}

// Looks for the counterpart of a split in the other database, first by its exact identifier, then
// by the prefix of a generated one. Null can mean not found, undecided by the user or failed;
// callers must look at the error to tell a failed search from the others.
kvp::ManagedObject* KvCDatabaseMergeManager::
    searchSplitEntryWithSyncIDExistingSplitEntryInOtherMocMappedTransactionsInManagedObjectContextError(
        const QString& syncID, kvp::ManagedObject* existing,
        const ObjectMapTable* mappedTransactions, kvp::ManagedObjectContext* context,
        KvErrorPtr* error) {
  if (syncID.isEmpty() || !context) return nullptr;
  const QString entity = QStringLiteral("SplitEntry");
  auto results = searchFetchOfEntityInContext(entity, QStringLiteral("sync_unique_id == %@"),
                                              syncID, context, error);
  if (!results) return nullptr;
  const bool searchingA = context == m_mocA.get();
  bool byPrefix = false;
  if (results->isEmpty()) {
    // Only generated identifiers, which start with "#r#", may be matched by prefix; for others, no
    // exact hit means no counterpart.
    if (!syncID.startsWith(QLatin1String("#r#"))) return nullptr;
    const QString prefix = generatedPrefixOfSyncID(syncID);
    if (prefix.isEmpty()) return nullptr;
    results = searchFetchOfEntityInContext(entity, QStringLiteral("sync_unique_id BEGINSWITH %@"),
                                           prefix, context, error);
    if (!results) return nullptr;
    byPrefix = true;
    // A prefix can also match splits whose deletion is recorded; in A they must not become
    // partners again.
    if (searchingA && deletedSplitTransactionIDs)
      results->removeIf([&](kvp::ManagedObject* found) {
        return deletedSplitTransactionIDs->contains(found->stringValue(kPairIdKey));
      });
  }
  // A single hit is accepted without comparing contents, even if it was found by prefix.
  if (results->size() == 1) return results->first();
  if (results->isEmpty()) return nullptr;
  // Several splits can share a prefix, so the first one with equal contents is taken. The
  // comparison expects A's split first, hence the swap depending on the database searched.
  if (byPrefix && mappedTransactions && mappedTransactions->count() > 0)
    for (kvp::ManagedObject* found : std::as_const(*results))
      if (isSplitAEqualToSplitBMappedTransactions(
              searchingA ? found : existing, searchingA ? existing : found, mappedTransactions))
        return found;
  // Still ambiguous, so the user is asked about one candidate after the other. "Not the same"
  // moves on to the next, while an answer that is neither of the two known ones gives up.
  for (kvp::ManagedObject* found : std::as_const(*results)) {
    if (isThreadCancelled()) return nullptr;
    const quint64 answer = askTheUserAboutSameObjectsObjectAObjectBUserDict(
        kvp::tr("_SPLIT_TRANSACTIONS_SAME_QUEST", "KvCDatabaseMerge"),
        pairObjectVariant(searchingA ? found : existing),
        pairObjectVariant(searchingA ? existing : found), std::nullopt);
    if (answer == AnswerSameObject) return found;
    if (answer != AnswerNotSameObject) return nullptr;
  }
  return nullptr;
}

// A strict comparison that picks one of several candidates without asking. A missing amount on
// either side rules out equality, because it could not tell the candidates apart.
bool KvCDatabaseMergeManager::isSplitAEqualToSplitBMappedTransactions(
    kvp::ManagedObject* a, kvp::ManagedObject* b, const ObjectMapTable* mappedTransactions) const {
  if (!a || !b) return false;
  const QString amountKey = QStringLiteral("amount");
  if (pairValueAbsent(a->primitiveValueForKey(amountKey)) ||
      pairValueAbsent(b->primitiveValueForKey(amountKey)) ||
      !(a->decimalValue(amountKey) == b->decimalValue(amountKey)))
    return false;
  if (!pairTextsEqual(a->stringValue(QStringLiteral("title")),
                      b->stringValue(QStringLiteral("title"))) ||
      !pairTextsEqual(a->stringValue(QStringLiteral("comment")),
                      b->stringValue(QStringLiteral("comment"))))
    return false;
  kvp::ManagedObject* entryA = a->relatedObject(QStringLiteral("entry"));
  kvp::ManagedObject* entryB = b->relatedObject(QStringLiteral("entry"));
  if (!entryA || !entryB) return false;
  // The two splits must belong to transactions that are already recognised as a pair, either in
  // the table passed in or in the manager's own. Equal contents under unrelated transactions are
  // not enough.
  if ((!mappedTransactions ||
       mappedTransactions->objectForKey(entryB).value_or(nullptr) != entryA) &&
      specialTransactionsMappingWithBKeys.objectForKey(entryB).value_or(nullptr) != entryA)
    return false;
  if (!pairMappedEqual(a->relatedObject(QStringLiteral("category")),
                       b->relatedObject(QStringLiteral("category")), mappedCategories))
    return false;
  for (const char* key : {"check_number", "kind", "import_data_identifier"})
    if (!pairTextsEqual(a->stringValue(QLatin1String(key)), b->stringValue(QLatin1String(key))))
      return false;
  if (!pairSameDay(a, b, QStringLiteral("valuta_date"))) return false;
  const QString transferKey = QStringLiteral("transfer_entry");
  kvp::ManagedObject* contactA = a->relatedObject(QStringLiteral("transfer_contact"));
  kvp::ManagedObject* contactB = b->relatedObject(QStringLiteral("transfer_contact"));
  // For transfers it is enough that both have a partner; which partner it is does not count here.
  if (a->relatedObject(transferKey) || b->relatedObject(transferKey)) {
    if (!a->relatedObject(transferKey) || !b->relatedObject(transferKey)) return false;
  } else if (contactA || contactB) {
    if (!pairMappedEqual(contactA, contactB, mappedContacts) ||
        !pairMappedEqual(a->relatedObject(QStringLiteral("transfer_account_relation")),
                         b->relatedObject(QStringLiteral("transfer_account_relation")),
                         mappedContactAccountRelations))
      return false;
  } else if (!pairTextsEqual(a->stringValue(QStringLiteral("transfer_text")),
                             b->stringValue(QStringLiteral("transfer_text")))) {
    return false;
  }
  // Tags: every tag of A's must be in B's; B may carry more.
  const QString tagsA = a->stringValue(QStringLiteral("tags"));
  const QString tagsB = b->stringValue(QStringLiteral("tags"));
  if (tagsA.isEmpty() && tagsB.isEmpty()) return true;
  // Tags missing on one side and present on the other are a difference; two empty values have
  // already been accepted above.
  if (tagsA.isNull() != tagsB.isNull()) return false;
  if (tagsA == tagsB) return true;
  const QStringList listA = KvCTagKeywordManager::tagsFromString(tagsA);
  const QStringList listB = KvCTagKeywordManager::tagsFromString(tagsB);
  // Needed because the loop below would accept an empty list of A against whatever tags B has.
  if (listA.isEmpty()) return listB.isEmpty();
  // Example: [x] in A matches [x, y] in B, but [x, y] in A does not match [x] in B.
  for (const QString& tag : listA)
    if (!listB.contains(tag)) return false;
  return true;
}

// Works like the merge of two transactions, but without day balances and with a check whether the
// split has changed its transaction. It reports no failure: the result is true even for a missing
// object, and the error parameter is not used.
bool KvCDatabaseMergeManager::solveConflictsBetweenSplitAAndSplitBMappedTransactionsWithError(
    kvp::ManagedObject* a, kvp::ManagedObject* b, ObjectMapTable& mappedTransactions, KvErrorPtr*) {
  if (!a || !b) return true;
  const QDateTime dateA = a->dateValue(kPairStampKey), dateB = b->dateValue(kPairStampKey);
  if (!(dateA.isValid() && dateB.isValid() && dateA == dateB)) {
    kvp::ManagedObject* w = winnerObjectForSyncDateAObjectAAndSyncDateBObjectB(dateA, a, dateB, b);
    kvp::ManagedObject* entryA = a->relatedObject(QStringLiteral("entry"));
    kvp::ManagedObject* entryB = b->relatedObject(QStringLiteral("entry"));
    // The split has moved if A's transaction is not the one mapped to B's transaction. A
    // transaction of B without a mapping also counts as moved, a missing transaction on either
    // side does not.
    const bool moved =
        entryA && entryB && mappedTransactions.objectForKey(entryB).value_or(nullptr) != entryA;
    const QString transferKey = QStringLiteral("transfer_entry");
    const bool transfer = a->relatedObject(transferKey) || b->relatedObject(transferKey);
    if (w == b) {
      transferRelevantAttributesFromSplitBToSplitA(b, a);
      takeCommentAndTagsOfBIntoA(b, a);
      // A move is only noted here, not carried out, so A's split stays under its present
      // transaction for now. The transfer is noted for checking too, even if neither split has a
      // partner.
      if (moved) {
        specialTransactionsMapTable.setObjectForKey(a, b);
        transactionsFromBToCheckTransfersWithBWinner.insert(b);
        splitsFromBToCheckMainEntryWithBWinner.insert(b);
      } else if (transfer) {
        specialTransactionsMapTable.setObjectForKey(a, b);
        transactionsFromBToCheckTransfersWithBWinner.insert(b);
      }
    } else if (!w) {
      if (moved) {
        specialTransactionsMapTable.setObjectForKey(a, b);
        splitsFromBToCheckMainEntryWithConflict.insert(b);
      }
      // A's transaction is handed to both kinds of question as context for the split.
      const QVariant context = pairObjectVariant(entryA);
      // The cancel state is checked before each question, because this branch is also entered
      // after a cancelled merge.
      if (!isThreadCancelled() && basisEntryValuesDiffer(a, b, false) &&
          askTheUserAboutConflictObjectsObjectAObjectBAllowBothPropertyToHighlightUserDictContextObject(
              kvp::tr("_SPLIT_TRANSACTION_CONFLICT_QUEST", "KvCDatabaseMerge"),
              pairObjectVariant(a), pairObjectVariant(b), false, QString(), std::nullopt,
              context) == AnswerTakeB)
        transferRelevantAttributesFromSplitBToSplitA(b, a);
      if (!isThreadCancelled())
        mergeCommentsAndTagsOfAAndB(a, b, "_SPLIT_TRANSACTION_CONFLICT_COMMENT",
                                    "_SPLIT_TRANSACTION_CONFLICT_TAGS", context);
      if (transfer) {
        transactionsFromBToCheckTransfersWithConflict.insert(b);
        specialTransactionsMapTable.setObjectForKey(a, b);
      }
    }
  }
  // Also runs for equal stamps, where it changes something only if they lie after the merge's
  // clock.
  setFinalChangeDateOfA(a, dateA, dateB);
  return true;
}

// After all accounts are merged every counterpart exists: transactions recorded as moved to
// another day balance, splits moved to another main transaction and transfer partners that
// differ are settled here, asked in the conflict run and applied without a question in B's run.

#include "KvCDatabaseMergeManager.h"

#include "KvCDateFormatter.h"

#include "Localization.h"
#include "ManagedObject.h"

namespace {

// Three passes walk B's queued objects, find each one's partner in A through
// specialTransactionsMapTable and compare one relation: day_balance, entry or transfer_entry. B's
// target is first translated into an object of A, so the links written always join objects of A.
// When the sides disagree, versionBIsWinner applies B's link at once. Otherwise the user decides,
// unless A's present target is being deleted or, for transfers, a preset answer exists. The first
// two passes return false when a partner is missing, while the transfer pass skips such an object.
QVariant checkObjectVariant(kvp::ManagedObject* object) {
  return QVariant::fromValue<kvp::ManagedObject*>(object);
}

QString checkText(const char* key) { return kvp::tr(key, "KvCDatabaseMerge"); }

}  // namespace

// Each transaction's day balance is translated through mappedDayBalances and compared with A's.
// False means that a counterpart is missing; a cancelled run returns true, and links set before
// that point are not undone here.
bool KvCDatabaseMergeManager::analyseDayBalanceConflictOfTransactionsFromBVersionBISWinnerError(
    const QSet<kvp::ManagedObject*>& transactionsB, bool versionBIsWinner, KvErrorPtr*) {
  const QString dayKey = QStringLiteral("day_balance");
  const QString accountKey = QStringLiteral("account");
  for (kvp::ManagedObject* b : transactionsB) {
    if (isThreadCancelled()) return true;
    const auto counterpart = specialTransactionsMapTable.objectForKey(b);
    if (!counterpart || !*counterpart) return false;
    kvp::ManagedObject* a = *counterpart;
    if (transactionObjectsToDelete.contains(a)) continue;
    kvp::ManagedObject* dayA = a->relatedObject(dayKey);
    kvp::ManagedObject* dayB = b->relatedObject(dayKey);
    if (!dayA || !dayB) continue;
    // B's day balance without counterpart (its account was not merged): A's stays.
    kvp::ManagedObject* target = mappedDayBalances.objectForKey(dayB).value_or(nullptr);
    if (!target || target == dayA) continue;
    kvp::ManagedObject* accountA = dayA->relatedObject(accountKey);
    // A's account being deleted cannot keep the transaction, so in that case the question is
    // skipped and B's day is taken even though B is not the winner.
    if (!versionBIsWinner && !accountObjectsToDelete.contains(accountA)) {
      kvp::ManagedObject* accountB = dayB->relatedObject(accountKey);
      kvp::ManagedObject* accountBInA =
          accountB ? mappedAccounts.objectForKey(accountB).value_or(nullptr) : nullptr;
      quint64 answer;
      // The accounts are shown only when B's account has a counterpart in A and that is a
      // different one. If both days lie in the same account, or B's account is unknown in A, the
      // dates are what the user compares.
      if (accountBInA && accountBInA != accountA) {
        answer =
            askTheUserAboutConflictObjectsObjectAObjectBAllowBothPropertyToHighlightUserDictContextObject(
                checkText("_DIFFERENT_ACCOUNTS_FOR_TRANSACTION"), checkObjectVariant(accountA),
                checkObjectVariant(accountBInA), false, QString(), std::nullopt,
                checkObjectVariant(a));
      } else {
        KvCDateFormatter* formatter = KvCDateFormatter::standardDateFormatter();
        answer =
            askTheUserAboutConflictObjectsObjectAObjectBAllowBothPropertyToHighlightUserDictContextObject(
                checkText("_DIFFERENT_DATES_FOR_TRANSACTION"),
                formatter->stringFromDate(dayA->dateValue(QStringLiteral("date"))),
                formatter->stringFromDate(target->dateValue(QStringLiteral("date"))), false,
                QString(), std::nullopt, checkObjectVariant(a));
      }
      // Any answer other than AnswerTakeB leaves A's day balance in place, and the loop goes on
      // with the next transaction.
      if (answer != AnswerTakeB) continue;
    }
    a->setRelatedObject(dayKey, target);
  }
  return true;
}

// Splits and their main transactions are both looked up in specialTransactionsMapTable, so a main
// transaction has to be in that table before this runs. One that is not leaves the split where A
// has it.
bool KvCDatabaseMergeManager::analyseMainEntryConflictOfSplitsFromBVersionBIsWinnerError(
    const QSet<kvp::ManagedObject*>& splitsB, bool versionBIsWinner, KvErrorPtr*) {
  const QString entryKey = QStringLiteral("entry");
  for (kvp::ManagedObject* b : splitsB) {
    if (isThreadCancelled()) return true;
    const auto counterpart = specialTransactionsMapTable.objectForKey(b);
    if (!counterpart || !*counterpart) return false;
    kvp::ManagedObject* a = *counterpart;
    if (transactionObjectsToDelete.contains(a)) continue;
    kvp::ManagedObject* entryA = a->relatedObject(entryKey);
    kvp::ManagedObject* entryB = b->relatedObject(entryKey);
    if (!entryA || !entryB) continue;
    kvp::ManagedObject* target = specialTransactionsMapTable.objectForKey(entryB).value_or(nullptr);
    if (!target || target == entryA) continue;
    // The order of the tests matters: the question comes last, so it is not put to the user when B
    // wins or when A's main transaction is being deleted. In both cases B's choice is applied.
    if (!versionBIsWinner && !transactionObjectsToDelete.contains(entryA) &&
        askTheUserAboutConflictObjectsObjectAObjectBAllowBothPropertyToHighlightUserDictContextObject(
            checkText("_DIFFERENT_MAIN_TRANSACTIONS_FOR_SPLIT"), checkObjectVariant(entryA),
            checkObjectVariant(target), false, QString(), std::nullopt,
            checkObjectVariant(a)) != AnswerTakeB)
      continue;
    a->setRelatedObject(entryKey, target);
  }
  return true;
}

bool KvCDatabaseMergeManager::analyseTransferStatusOfTransactionsFromBVersionBISWinnerError(
    const QSet<kvp::ManagedObject*>& objectsB, bool versionBIsWinner, KvErrorPtr* error) {
  const QString transferKey = QStringLiteral("transfer_entry");
  // The set is recognised by its address, not by its content. A caller that passes a copy of
  // transactionsFromBToCheckTransfersWithBWinner is treated as the other run, and partners are
  // then removed from the member set.
  const bool examiningBWinners = &objectsB == &transactionsFromBToCheckTransfersWithBWinner;
  // The set may lose members while it is walked (a partner settled here leaves B's set).
  const QList<kvp::ManagedObject*> members(objectsB.cbegin(), objectsB.cend());
  const auto titleOf = [](kvp::ManagedObject* object) {
    const QString title = object->stringValue(QStringLiteral("title"));
    return title.isEmpty() ? kvp::tr("_NO_TITLE", "KvCoreLocalizable") : title;
  };
  for (kvp::ManagedObject* b : members) {
    if (isThreadCancelled()) return true;
    if (examiningBWinners && !transactionsFromBToCheckTransfersWithBWinner.contains(b)) continue;
    kvp::ManagedObject* a = specialTransactionsMapTable.objectForKey(b).value_or(nullptr);
    if (!a || transactionObjectsToDelete.contains(a)) continue;
    kvp::ManagedObject* partnerB = b->relatedObject(transferKey);
    kvp::ManagedObject* partnerA = a->relatedObject(transferKey);
    if (partnerB) {
      // A transfer has two ends. If b1 and b2 are partners and b1 is handled here, b2 leaves the
      // B-winner set, so a run over that set does not decide the same pair again. This happens
      // before the target is known, so it also holds when A's link is kept.
      if (!examiningBWinners) transactionsFromBToCheckTransfersWithBWinner.remove(partnerB);
      kvp::ManagedObject* target =
          specialTransactionsMapTable.objectForKey(partnerB).value_or(nullptr);
      // The partner may not have been paired in the table, so it is looked up in A by its sync id.
      // Splits and other entries have separate searches.
      if (!target) {
        const QString id = partnerB->stringValue(QStringLiteral("sync_unique_id"));
        if (partnerB->entity()->name() == QLatin1String("SplitEntry"))
          target =
              searchSplitEntryWithSyncIDExistingSplitEntryInOtherMocMappedTransactionsInManagedObjectContextError(
                  id, partnerB, nullptr, m_mocA.get(), error);
        else
          target = searchEntryWithSyncIDExistingEntryInOtherMocInManagedObjectContextError(
              id, partnerB, m_mocA.get(), error);
      }
      // Without a target in A the old link stays; it is not cleared, because B does have a
      // partner.
      if (!target || partnerA == target) continue;
      if (!versionBIsWinner) {
        // Without B as winner, the value 1 keeps A's link, 2 takes B's without asking, and any
        // other value leads to the question.
        if (m_autoConflictSolvingValue == 1) continue;
        if (m_autoConflictSolvingValue != 2 &&
            askTheUserAboutConflictObjectsObjectAObjectBAllowBothPropertyToHighlightUserDictContextObject(
                checkText("_DIFFERENT_TRANSFER_TARGET_ENTRIES_CONFLICT").arg(titleOf(a)),
                partnerA ? checkObjectVariant(partnerA) : QVariant(checkText("_REMOVE_TRANSFER")),
                checkObjectVariant(target), false, QString(), std::nullopt,
                checkObjectVariant(a)) != AnswerTakeB)
          continue;
      }
      a->setRelatedObject(transferKey, target);
    } else if (partnerA) {
      // Here only A has a partner, so taking B's version means clearing the link. If A's partner
      // is being deleted, no question is asked and the link is cleared, unless the preset value 1
      // has already kept it.
      if (!versionBIsWinner) {
        if (m_autoConflictSolvingValue == 1) continue;
        if (m_autoConflictSolvingValue != 2 && !transactionObjectsToDelete.contains(partnerA) &&
            askTheUserAboutConflictObjectsObjectAObjectBAllowBothPropertyToHighlightUserDictContextObject(
                checkText("_DIFFERENT_TRANSFER_TARGET_ENTRIES_CONFLICT").arg(titleOf(a)),
                checkObjectVariant(partnerA), QVariant(checkText("_REMOVE_TRANSFER")), false,
                QString(), std::nullopt, checkObjectVariant(a)) != AnswerTakeB)
          continue;
      }
      a->setRelatedObject(transferKey, nullptr);
    }
  }
  return true;
}

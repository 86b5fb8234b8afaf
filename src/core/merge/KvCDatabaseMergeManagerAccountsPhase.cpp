// The accounts phase: online access, the account tree, the accounts' relations to their
// providers, account pictures, recurring rules, the contents of the accounts, the balances and
// rule dates that follow from them, reconcile periods and the attachments of the transactions.

#include "KvCDatabaseMergeManager.h"

#include "KvCNumberFormatter.h"
#include "KvHelper.h"

#include "AttributeDescription.h"
#include "Decimal.h"
#include "DictionaryRows.h"
#include "EntityDescription.h"
#include "FetchRequest.h"
#include "Localization.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "Predicate.h"

#include <QtCore/QHash>

#include <algorithm>
#include <optional>

namespace {

QString accountsPhaseText(const char* key) { return kvp::tr(key, "KvCDatabaseMerge"); }

bool phaseValueAbsent(const QVariant& value) { return !value.isValid() || value.isNull(); }

// Writes a number only when it changes (a missing number reads as zero), so that an account
// whose balances were right is not written again.
void setDecimalIfChanged(kvp::ManagedObject* object, const QString& key,
                         const kvp::Decimal& value) {
  if (object->decimalValue(key) == value) return;
  object->willChangeValueForKey(key);
  object->setPrimitiveValueForKey(QVariant::fromValue(value), key);
  object->didChangeValueForKey(key);
}

// The saved amounts of the transactions of one account of A, read in one statement. The
// transactions the merge left alone are faults by now; firing each of them would read the
// database's transactions back into memory, one query each.
class StoredEntryAmounts {
 public:
  StoredEntryAmounts(kvp::ManagedObjectContext* context, kvp::ManagedObject* account) {
    const kvp::EntityDescription* entity = context->entityForName(QStringLiteral("Entry"));
    m_amount = entity ? entity->attributeNamed(QStringLiteral("amount")) : nullptr;
    m_active = entity ? entity->attributeNamed(QStringLiteral("is_active")) : nullptr;
    // A new account has only new transactions.
    if (!m_amount || !m_active || account->objectID().isTemporaryID()) return;
    kvp::FetchRequest request;
    request.setEntity(entity);
    request.setPredicate(
        kvp::Predicate::withFormat(QStringLiteral("day_balance.account == %@"),
                                   {QVariant::fromValue<kvp::ManagedObject*>(account)}));
    request.setResultType(kvp::FetchRequest::ResultType::Dictionaries);
    request.setPropertiesToFetch(
        {QStringLiteral("self"), QStringLiteral("amount"), QStringLiteral("is_active")});
    request.setIncludesPendingChanges(false);
    auto rows = context->executeFetchRequestForRows(request);
    if (!rows) return;
    m_rows = std::move(*rows);
    const qsizetype self = m_rows.column(QStringLiteral("self"));
    m_amountColumn = m_rows.column(QStringLiteral("amount"));
    m_activeColumn = m_rows.column(QStringLiteral("is_active"));
    if (self < 0 || m_amountColumn < 0 || m_activeColumn < 0) return;
    m_rowOfKey.reserve(m_rows.size());
    for (qsizetype row = 0; row < m_rows.size(); ++row) {
      const QVariant& id = m_rows.value(row, self);
      if (id.canConvert<kvp::ObjectID>())
        m_rowOfKey.insert(id.value<kvp::ObjectID>().referenceObject(), row);
    }
  }

  // For a saved transaction of the account that is a fault: its amount when it counts (active, with
  // an amount), else an empty inner value. Nothing for other objects, which are read themselves.
  std::optional<std::optional<kvp::Decimal>> amountOfFault(const kvp::ManagedObject* entry) const {
    if (!entry->isFault() || entry->objectID().isTemporaryID()) return std::nullopt;
    const auto row = m_rowOfKey.constFind(entry->objectID().referenceObject());
    if (row == m_rowOfKey.cend()) return std::nullopt;
    if (!m_active->coerce(m_rows.value(*row, m_activeColumn)).toBool())
      return std::optional<kvp::Decimal>();
    const QVariant amount = m_amount->coerce(m_rows.value(*row, m_amountColumn));
    if (phaseValueAbsent(amount)) return std::optional<kvp::Decimal>();
    if (amount.metaType() == QMetaType::fromType<kvp::Decimal>())
      return std::optional<kvp::Decimal>(amount.value<kvp::Decimal>());
    return std::nullopt;  // an amount of another type: the object says what it is worth
  }

 private:
  const kvp::AttributeDescription* m_amount = nullptr;
  const kvp::AttributeDescription* m_active = nullptr;
  kvp::DictionaryRows m_rows;
  qsizetype m_amountColumn = -1, m_activeColumn = -1;
  QHash<qint64, qsizetype> m_rowOfKey;
};

}  // namespace

bool KvCDatabaseMergeManager::
    mergeAccountsAndTransactionsAndOnlineProviderWithErrorMinProgressMaxProgress(KvErrorPtr* error,
                                                                                 float min,
                                                                                 float max) {
  const auto at = [&](double f) { return float(min + (max - min) * f); };
  if (isThreadCancelled()) return true;
  ObjectMapTable providers;
  if (!mergeOnlineProvidersWithError(providers, error)) return false;
  if (!isThreadCancelled()) {
    updateGuiProgressDescription(accountsPhaseText("_MERGE_ACCOUNTS"));
    updateGuiProgressTo(at(0.01));
  }
  if (!mergeAccountTreeWithError(error)) return false;
  updateGuiProgressTo(at(0.05));
  if (!mergeOnlineRelationsWithError(providers, error)) return false;
  providers.removeAllObjects();
  if (!isThreadCancelled() && !mergeAccountImageFiles(error)) return false;

  ObjectMapTable rules;
  if (!isThreadCancelled()) {
    auto rulesB =
        allObjectsOfEntityNamedOfMocWithError(QStringLiteral("RecurringRule"), m_mocB.get(), error);
    if (!rulesB) return false;
    std::stable_sort(rulesB->begin(), rulesB->end(), [](auto* x, auto* y) {
      return x->stringValue(QStringLiteral("sync_unique_id")) <
             y->stringValue(QStringLiteral("sync_unique_id"));
    });
    if (!mapAndMergeRecurringsRulesFromBWithRuleMapTable(*rulesB, rules, error)) return false;
    for (kvp::ManagedObject* b : std::as_const(*rulesB)) m_mocB->refreshObject(b, false);
  }

  specialTransactionsMapTable.removeAllObjects();
  auto accountsB =
      allObjectsOfEntityNamedOfMocWithError(QStringLiteral("Account"), m_mocB.get(), error);
  if (!accountsB) return false;
  if (!accountsB->isEmpty()) {
    std::stable_sort(accountsB->begin(), accountsB->end(), [](auto* x, auto* y) {
      return x->stringValue(QStringLiteral("sync_unique_id")) <
             y->stringValue(QStringLiteral("sync_unique_id"));
    });
    updateGuiProgressDescription(accountsPhaseText("_MERGE_TRANSACTIONS"));
    updateGuiProgressTo(at(0.1));
    transactionsFromBToCheckTransfersWithBWinner.clear();
    transactionsFromBToCheckTransfersWithConflict.clear();
    // Without the account step (cancelled) there are no deletions to honour.
    if (!deletedTransactionIDs) deletedTransactionIDs = QSet<QString>();
    if (!deletedSplitTransactionIDs) deletedSplitTransactionIDs = QSet<QString>();
    const qsizetype n = accountsB->size();
    for (qsizetype i = 0; i < n; ++i) {
      if (isThreadCancelled()) break;
      kvp::ManagedObject* b = accountsB->at(i);
      if (const auto a = mappedAccounts.objectForKey(b); a && *a)
        if (!mergeContentsOfAccountBAndAccountARecurringRulesMapTableWithError(b, *a, rules, error))
          return false;
      updateGuiProgressTo(at(0.1 + 0.8 * double(i + 1) / double(n)));
    }
    // Each subject: conflicts first (asked), then B's wins without the conflicts.
    const auto settle = [&](QSet<kvp::ManagedObject*>& conflicts,
                            QSet<kvp::ManagedObject*>& bWinners, auto check) {
      if (!conflicts.isEmpty() && !bWinners.isEmpty()) bWinners.subtract(conflicts);
      if (!conflicts.isEmpty() && !(this->*check)(conflicts, false, error)) return false;
      if (!bWinners.isEmpty() && !(this->*check)(bWinners, true, error)) return false;
      return true;
    };
    if (!settle(transactionsFromBToCheckDayBalancesWithConflict,
                transactionsFromBToCheckDayBalancesWithBWinner,
                &KvCDatabaseMergeManager::
                    analyseDayBalanceConflictOfTransactionsFromBVersionBISWinnerError) ||
        !settle(
            splitsFromBToCheckMainEntryWithConflict, splitsFromBToCheckMainEntryWithBWinner,
            &KvCDatabaseMergeManager::analyseMainEntryConflictOfSplitsFromBVersionBIsWinnerError) ||
        !settle(transactionsFromBToCheckTransfersWithConflict,
                transactionsFromBToCheckTransfersWithBWinner,
                &KvCDatabaseMergeManager::
                    analyseTransferStatusOfTransactionsFromBVersionBISWinnerError))
      return false;
    transactionsFromBToCheckTransfersWithBWinner.clear();
    transactionsFromBToCheckTransfersWithConflict.clear();
    specialTransactionsMappingWithAKeys.removeAllObjects();
    specialTransactionsMappingWithBKeys.removeAllObjects();
  }
  mappedDayBalances.removeAllObjects();
  deletedTransactionIDs.reset();
  deletedSplitTransactionIDs.reset();

  recomputeBalancesOfAccountsInA();
  if (!updateLastCreationDatesOfRecurringRulesWithError(error)) return false;
  rules.removeAllObjects();

  if (!mergeReconcilePeriodsWithError(error, at(0.81))) return false;
  if (!mergeMediaObjectsWithErrorMinProgressMaxProgress(error, at(0.82), max)) return false;
  specialTransactionsMapTable.removeAllObjects();
  return true;
}

void KvCDatabaseMergeManager::recomputeBalancesOfAccountsInA() {
  const auto accounts =
      allObjectsOfEntityNamedOfMocWithError(QStringLiteral("Account"), m_mocA.get(), nullptr);
  if (!accounts) return;
  const kvp::DecimalHandler& handler = KvCNumberFormatter::standardKavaroNumberHandler();
  const QString daysKey = QStringLiteral("day_balances");
  const QString dateKey = QStringLiteral("date");
  const QString amountKey = QStringLiteral("amount");
  const QString balanceKey = QStringLiteral("balance");
  const QDateTime limit = KvHelper::helper()->getLastDayTimeOfDay(KvHelper::actual_Kv_date());
  for (kvp::ManagedObject* account : *accounts) {
    if (accountObjectsToDelete.contains(account)) continue;
    const StoredEntryAmounts stored(m_mocA.get(), account);
    QList<kvp::ManagedObject*> days = account->relatedObjects(daysKey);
    if (!days.isEmpty()) {
      QList<kvp::ManagedObject*> kept;
      for (kvp::ManagedObject* day : std::as_const(days)) {
        if (day->relatedObjectCount(QStringLiteral("entries")) > 0)
          kept << day;
        else
          m_mocA->deleteObject(day);
      }
      std::stable_sort(kept.begin(), kept.end(), [&](auto* x, auto* y) {
        return x->dateValue(dateKey) < y->dateValue(dateKey);
      });
      // Only a list this merge changed is stored sorted: one it left as it was keeps its
      // order, so that a merge that changes nothing writes nothing (the ledger does not keep
      // the list by date, and the order means nothing to it). The balances below run by date.
      if ((kept.size() != days.size() || account->changedValues().contains(daysKey)) &&
          kept != days)
        account->setRelatedObjects(daysKey, kept);
      days = kept;
    }
    const QString startKey = QStringLiteral("start_amount");
    kvp::Decimal total = phaseValueAbsent(account->primitiveValueForKey(startKey))
                             ? kvp::Decimal::zero()
                             : account->decimalValue(startKey);
    bool balanceSet = false;
    for (kvp::ManagedObject* day : std::as_const(days)) {
      if (!balanceSet && day->dateValue(dateKey) > limit) {
        setDecimalIfChanged(account, balanceKey, total);
        balanceSet = true;
      }
      setDecimalIfChanged(day, QStringLiteral("start_balance"), total);
      for (kvp::ManagedObject* entry : day->relatedObjects(QStringLiteral("entries"))) {
        if (const auto saved = stored.amountOfFault(entry)) {
          if (*saved) total = total.adding(**saved, handler);
          continue;
        }
        if (!entry->boolValue(QStringLiteral("is_active"))) continue;
        if (phaseValueAbsent(entry->primitiveValueForKey(amountKey))) continue;
        total = total.adding(entry->decimalValue(amountKey), handler);
      }
      setDecimalIfChanged(day, QStringLiteral("end_balance"), total);
    }
    if (!balanceSet) setDecimalIfChanged(account, balanceKey, total);
  }
}

bool KvCDatabaseMergeManager::updateLastCreationDatesOfRecurringRulesWithError(KvErrorPtr* error) {
  const auto rules =
      allObjectsOfEntityNamedOfMocWithError(QStringLiteral("RecurringRule"), m_mocA.get(), error);
  if (!rules) return false;
  const QString entriesKey = QStringLiteral("entries");
  const QString originalKey = QStringLiteral("original_date");
  const QString lastKey = QStringLiteral("last_creation_date");
  for (kvp::ManagedObject* rule : *rules) {
    QList<kvp::ManagedObject*> entries = rule->relatedObjects(entriesKey);
    if (entries.isEmpty()) continue;
    // As with the day balances: only a list this merge changed (a member or a member's date)
    // is stored again, sorted.
    const bool changed =
        rule->changedValues().contains(entriesKey) ||
        std::any_of(entries.cbegin(), entries.cend(), [&](const kvp::ManagedObject* entry) {
          return entry->changedValues().contains(originalKey);
        });
    if (entries.size() >= 2 && changed) {
      const QList<kvp::ManagedObject*> stored = entries;
      std::stable_sort(entries.begin(), entries.end(), [&](auto* x, auto* y) {
        return x->dateValue(originalKey) > y->dateValue(originalKey);
      });
      if (entries != stored) rule->setRelatedObjects(entriesKey, entries);
    }
    // The newest entry, whatever the stored order.
    const QDateTime newest =
        (*std::max_element(entries.cbegin(), entries.cend(),
                           [&](const kvp::ManagedObject* x, const kvp::ManagedObject* y) {
                             return x->dateValue(originalKey) < y->dateValue(originalKey);
                           }))
            ->dateValue(originalKey);
    const QDateTime last = rule->dateValue(lastKey);
    if (last.isValid() && newest.isValid() && last < newest) {
      rule->willChangeValueForKey(lastKey);
      rule->setPrimitiveValueForKey(newest, lastKey);
      rule->didChangeValueForKey(lastKey);
    }
  }
  return true;
}

// Deleting accounts and folders, repairing an account's day balances, and the clean-up of
// account pictures (KvCAccountsManager).
#include "KvCAccountsManager.h"

#include "KvCDAccount.h"
#include "KvCDAccountList.h"
#include "KvCDDayBalance.h"
#include "KvCDEntry.h"
#include "KvCDSplitEntry.h"
#include "KvCDateFormatter.h"
#include "KvCLedgerServicesInterface.h"
#include "KvCResourceFilesSliceCollector.h"
#include "KvCTransactionsManagerInterface.h"
#include "KvHelper.h"

#include "Localization.h"
#include "LocalizedCount.h"
#include "ManagedObjectContext.h"

#include <algorithm>

namespace {

const QString kTransferEntry = QStringLiteral("transfer_entry");

void clearRelation(kvp::ManagedObject* object, const QString& key) {
  // Only a set link is cleared: clearing stamps the object, and deletion touches many.
  if (object->relatedObject(key)) object->setRelatedObject(key, nullptr);
}

// An account without a title, or a null one, gets the localized placeholder, so a refusal text or
// a transfer partner's payee text does not end up blank.
QString accountTitle(const KvCDAccount* account) {
  const QString title = account ? account->title() : QString();
  return title.isEmpty() ? kvp::tr("_ACCOUNT_WITHOUT_TITLE") : title;
}

// The report's rule: an empty slot takes the item, an occupied one gets it as sub-error.
void addToReport(KvErrorPtr* report, const KvErrorPtr& item) { KvError::chainError(report, item); }

// Counts the sub-errors only. The item that took the empty slot is the report itself and adds
// nothing to the count, and an empty report counts as zero too.
qsizetype reportSize(const KvErrorPtr& report) { return report ? report->subErrors().size() : 0; }

// An unset attribute becomes zero here, so that the repair can start its running sum from a number
// and need not test for a missing one at each step.
kvp::Decimal storedOrZero(const kvp::ManagedObject* object, const QString& key) {
  const QVariant value = object->valueForKey(key);
  return value.isNull() ? kvp::Decimal::zero() : value.value<kvp::Decimal>();
}

QString amountText(const kvp::Decimal& amount) {
  return amount.isNaN() ? QStringLiteral("0") : amount.toString();
}

}  // namespace

// ---- Deleting.

bool KvCAccountsManager::internalDeleteAccount(KvCDAccount* account) {
  if (!account) return false;
  kvp::ManagedObjectContext* context = account->managedObjectContext();
  // An account that is already deleted or has left its context counts as done, so an account that
  // turns up twice in a deletion does not turn the overall result to false. Only a null pointer is
  // a failure.
  if (!context || account->isDeleted()) return true;
  if (account->online_relation()) m_services->removeOnlineProviderConnectionForAccount(account);
  // The folder is remembered now because its link is cleared further down, while its balances can
  // be recalculated only after the account has gone.
  KvCDAccountList* folder = account->list();
  // The widget shows only existing accounts.
  const QString syncID = account->sync_unique_id();
  // The widget knows an account by its sync id in two places, the queue of pending updates and the
  // account's file with its cached record. Both are cleared while the id can still be read. The
  // queue pointer is null once new updates have been disabled, hence the check.
  if (!syncID.isEmpty()) {
    if (m_widgetAccountsToUpdate) m_widgetAccountsToUpdate->removeAll(syncID);
    removeAccountFromTodayExtensionWidget(account);
  }

  // A transfer's side in another account stays: it keeps the account's name as its payee text,
  // so that it still says where the money went. Its own payee text was never shown while the
  // transfer was linked, and may be what was typed before the completion chose the account
  // ("Credit" for "Credit card"): the name the user saw replaces it.
  const QString title = accountTitle(account);
  // Works on entries and splits alike and has to run before the side's transfer link is cleared,
  // since it finds the partner through that link. A partner in this same account is skipped
  // because it is deleted along with it.
  const auto keepPartnerTelling = [account, &title](KvCDBasisEntry* side) {
    KvCDBasisEntry* partner = side->transfer_entry();
    if (!partner || partner->isDeleted() || partner->account() == account) return;
    partner->setTransfer_text(title);
  };
  // Works from the inside out: the splits go before their entry, the entries before their day
  // balance, and the day balances before the account. Links to objects that stay, such as a
  // transfer partner, are cleared before each object is deleted.
  for (KvCDDayBalance* dayBalance : account->day_balances()) {
    for (KvCDEntry* entry : dayBalance->entries()) {
      keepPartnerTelling(entry);
      clearRelation(entry, kTransferEntry);
      clearRelation(entry, QStringLiteral("recurring_rule"));
      // A split can carry a transfer of its own, apart from that of its entry, so its partner gets
      // the same treatment before the split goes.
      for (KvCDSplitEntry* split : entry->splits()) {
        keepPartnerTelling(split);
        clearRelation(split, kTransferEntry);
        context->deleteObject(split);
      }
      context->deleteObject(entry);
    }
    context->deleteObject(dayBalance);
  }
  static const QStringList kRuleLinks = {
      QStringLiteral("transfer_account"), QStringLiteral("transfer_contact"),
      QStringLiteral("transfer_account_relation"), QStringLiteral("category")};
  // The account's recurring rules go with it. The same four links are cleared on a rule and on its
  // splits, and a rule loses its link to the account as well before it is deleted.
  for (kvp::ManagedObject* rule : account->relatedObjects(QStringLiteral("recurring_rules"))) {
    for (kvp::ManagedObject* split : rule->relatedObjects(QStringLiteral("splits"))) {
      for (const QString& key : kRuleLinks) clearRelation(split, key);
      context->deleteObject(split);
    }
    for (const QString& key : kRuleLinks) clearRelation(rule, key);
    clearRelation(rule, QStringLiteral("account"));
    context->deleteObject(rule);
  }
  // These objects are not deleted with the account; they only lose their connection to it.
  if (account->relatedObjectCount(QStringLiteral("analyser_objects")) > 0)
    account->setRelatedObjects(QStringLiteral("analyser_objects"), {});
  for (kvp::ManagedObject* reconcile : account->relatedObjects(QStringLiteral("reconciles"))) {
    clearRelation(reconcile, QStringLiteral("account"));
    context->deleteObject(reconcile);
  }
  // The account leaves its folder before the recalculation below, which would otherwise start from
  // a folder that still lists it.
  clearRelation(account, QStringLiteral("list"));
  context->deleteObject(account);

  updateAccountListBalancesDownFromWithGUIUpdates(folder, true);
  guiUpdateAccountsList();
  return true;
}

bool KvCAccountsManager::internalDeleteAccountList(KvCDAccountList* list) {
  if (!list) return false;
  if (list->isDeleted() || !list->managedObjectContext()) return true;
  // Read before the link is cleared below; the parent is needed at the end for the recalculation
  // of its balances.
  KvCDAccountList* parent = list->list();
  // Accounts go through internalDeleteAccount rather than with the folder, as that is what informs
  // transfer partners and removes widget files, rules and reconciles. The folders inside follow by
  // recursion, and the folder itself goes last.
  for (KvCDAccount* account : allAccountsSortedByAccountListStructureInAccountList(list))
    internalDeleteAccount(account);
  for (KvCDAccountListObject* member : list->listObjects())
    if (auto* folder = dynamic_cast<KvCDAccountList*>(member)) internalDeleteAccountList(folder);
  kvp::ManagedObjectContext* context = list->managedObjectContext();
  clearRelation(list, QStringLiteral("list"));
  context->deleteObject(list);
  // In a nested call the parent is the folder that is being deleted around this one, and it still
  // exists at that moment. A folder without a parent has nothing above it to recalculate.
  if (parent) updateAccountListBalancesDownFromWithGUIUpdates(parent, true);
  guiUpdateAccountsList();
  return true;
}

QList<kvp::ManagedObject*> KvCAccountsManager::budgetsFor(const QList<KvCDAccount*>& accounts) {
  return m_services->budgetsWithRelationsToAccounts(accounts);
}

KvErrorPtr KvCAccountsManager::deleteRefusalForAccount(KvCDAccount* account) const {
  return KvError::errorWithTitleDescription(
      kvp::tr("_ACCOUNT_DELETE_CANCELED"),
      kvp::tr("_ACCOUNT_DELETE_CANCELED_DESC").arg(accountTitle(account)));
}

// Shared last step of the three deletions. The pending changes are processed first, so that the
// reports and budgets are brought up to date against a context in which the deletions have been
// carried through. The budgets must have been collected beforehand, as they are found through
// accounts that are gone by now.
void KvCAccountsManager::finishDeletion(const QList<kvp::ManagedObject*>& budgets) {
  if (kvp::ManagedObjectContext* context = managedObjectContext()) context->processPendingChanges();
  m_services->cleanUpManagedReports();
  if (!budgets.isEmpty()) m_services->updateBudgetsFromArray(budgets);
  guiUpdateAccountsList();
}

bool KvCAccountsManager::deleteAccountsError(const QList<KvCDAccount*>& accounts,
                                             KvErrorPtr* error) {
  // All or nothing: one account with a running import stops the deletion of the whole selection.
  // The flag is kept apart from the list because refusals are gathered only when the caller wants
  // an error. With two of five accounts importing, none is deleted and the caller gets two
  // refusals.
  QList<KvErrorPtr> refusals;
  bool importing = false;
  if (m_services->hasOnlineManager()) {
    for (KvCDAccount* account : accounts) {
      if (!account || !m_services->isImportingForAccount(account)) continue;
      importing = true;
      if (error) refusals.append(deleteRefusalForAccount(account));
    }
  }
  if (importing) {
    if (!error) return false;
    // An error the caller already holds is extended and not replaced. Otherwise a single refusal
    // is handed over as it is, and several are put under one common heading.
    if (*error) {
      for (const KvErrorPtr& refusal : refusals) (*error)->addSubError(refusal);
    } else if (refusals.size() == 1) {
      *error = refusals.first();
    } else {
      KvErrorPtr multi = KvError::errorWithTitleDescription(kvp::tr("_ERROR"),
                                                            kvp::tr("_ACCOUNT_DELETE_ERROR_MULTI"));
      for (const KvErrorPtr& refusal : refusals) multi->addSubError(refusal);
      *error = multi;
    }
    return false;
  }
  const QList<kvp::ManagedObject*> budgets = budgetsFor(accounts);
  bool result = true;
  // The deletion stands to the left of the &&, so it still runs for the remaining accounts after
  // one of them has returned false.
  for (KvCDAccount* account : accounts) result = internalDeleteAccount(account) && result;
  finishDeletion(budgets);
  return result;
}

bool KvCAccountsManager::deleteAccountError(KvCDAccount* account, KvErrorPtr* error) {
  if (account && m_services->hasOnlineManager() && m_services->isImportingForAccount(account)) {
    if (error) KvError::chainError(error, deleteRefusalForAccount(account));
    return false;
  }
  const QList<kvp::ManagedObject*> budgets = budgetsFor({account});
  const bool result = internalDeleteAccount(account);
  finishDeletion(budgets);
  return result;
}

bool KvCAccountsManager::deleteAccountListError(KvCDAccountList* list, KvErrorPtr* error) {
  // No folder means nothing to delete and counts as success, unlike a null account, for which
  // internalDeleteAccount returns false.
  if (!list) return true;
  const QList<KvCDAccount*> inside = allAccountsSortedByAccountListStructureInAccountList(list);
  const QList<kvp::ManagedObject*> budgets = budgetsFor(inside);
  if (m_services->hasOnlineManager()) {
    // The check is finished for all accounts before the first one is deleted, so a refusal leaves
    // the folder whole. It stops at the first importing account, and the error names just that
    // one.
    for (KvCDAccount* account : inside) {
      if (!m_services->isImportingForAccount(account)) continue;
      if (error) KvError::chainError(error, deleteRefusalForAccount(account));
      return false;
    }
  }
  const bool result = internalDeleteAccountList(list);
  finishDeletion(budgets);
  return result;
}

// ---- Repairing.

bool KvCAccountsManager::checkAndRepairDataForAccountResultErrorObject(KvCDAccount* account,
                                                                       KvErrorPtr* result) {
  // The report slot is required here: without it nothing is checked or repaired.
  if (!account || account->isDeleted() || !account->managedObjectContext() || !result) return false;
  KvCTransactionsManagerInterface* transactions = transactionsManager();
  if (!transactions) return false;
  kvp::ManagedObjectContext* context = account->managedObjectContext();
  const KvHelper* helper = KvHelper::helper();

  const kvp::Decimal start = storedOrZero(account, QStringLiteral("start_amount"));
  // Two sums start from the same amount. The running one passes through all days, while the other
  // stops following at the end of today and is compared with the account's balance.
  kvp::Decimal running = start;
  kvp::Decimal todays = start;
  bool modified = false;

  QList<KvCDDayBalance*> days;
  for (KvCDDayBalance* day : account->day_balances())
    if (!day->isDeleted()) days.append(day);
  // The sort is stable, so day balances with equal dates keep their order, and the first of them
  // is the one that survives the merge.
  std::stable_sort(days.begin(), days.end(),
                   [](KvCDDayBalance* a, KvCDDayBalance* b) { return a->date() < b->date(); });

  // First pass: one day balance per calendar day.
  qsizetype merges = 0;
  static const QStringList kOnlineKeys = {QStringLiteral("online_end_balance"),
                                          QStringLiteral("online_start_balance"),
                                          QStringLiteral("online_entries_count")};
  // The index moves on only when two neighbours differ. After a merge the next day slides into the
  // same position and is compared with the same kept day. Three balances for Monday and one for
  // Tuesday thus merge twice at index 1, then move to index 2 and stop with two days left.
  for (qsizetype i = 1; i < days.size();) {
    KvCDDayBalance* kept = days.at(i - 1);
    KvCDDayBalance* other = days.at(i);
    if (!helper->sameDateDate2(kept->date(), other->date())) {
      ++i;
      continue;
    }
    for (KvCDEntry* entry : other->entries())
      if (!kept->entries().contains(entry)) kept->addEntriesObject(entry);
    // The online values of the dropped day only fill gaps; a value the kept day already has wins.
    for (const QString& key : kOnlineKeys)
      if (kept->valueForKey(key).isNull() && !other->valueForKey(key).isNull())
        kept->setValueForKey(other->valueForKey(key), key);
    kept->setPrefsDictionary(std::nullopt);
    // The merged day also has to leave this list, since the second pass walks it and must not meet
    // a deleted object.
    days.removeAt(i);
    clearRelation(other, QStringLiteral("account"));
    context->deleteObject(other);
    ++merges;
  }
  if (merges > 0) {
    addToReport(result,
                KvError::informationWithTitleDescription(
                    kvp::tr("_REPAIRED_DOUBLE_DAY_BALANCES_FOUND"),
                    kvp::trCount("_REPAIRED_DOUBLE_DAY_BALANCES_FOUND_DESC", merges).arg(merges)));
    modified = true;
  }

  // Second pass: the chain of start and end balances.
  static constexpr qsizetype kReportedDays = 20;
  // Beyond 20 sub-errors a repair is only counted, and one closing line gives the number. If the
  // report starts empty and 25 days each have just a wrong start, the first item becomes the
  // report, 20 follow as sub-errors and 4 are counted here.
  qsizetype unreported = 0;
  const QDateTime today = KvHelper::actual_Kv_date();
  const QDateTime endOfToday = helper->getLastDayTimeOfDay(today);
  // Each day has to start where the day before ended. With a start amount of 100 and a first day
  // ending at 120, a second day that stores 110 as its start is set to 120. The start is corrected
  // before the day's own check, because the end balance read afterwards is carried on to the next
  // day.
  for (KvCDDayBalance* day : days) {
    const kvp::Decimal oldStart = day->start_balance();
    if (!transactions->isAmountAEqualToAmountB(oldStart, running)) {
      day->setStart_balance(running);
      modified = true;
      if (reportSize(*result) < kReportedDays) {
        addToReport(
            result,
            KvError::informationWithTitleDescription(
                kvp::tr("_REPAIRED_DAY_BALANCE")
                    .arg(KvCDateFormatter::standardDateFormatter()->stringFromDate(day->date())),
                kvp::tr("_REPAIRED_START_DAY_BALANCE_INFO")
                    .arg(amountText(oldStart), amountText(running))));
      } else {
        ++unreported;
      }
    }
    KvErrorPtr dayReport;
    // A day that cannot be checked ends the repair, as its end balance would be no basis for the
    // days after it.
    if (!transactions->checkAndRepairDataForDayBalanceResultErrorObject(day, &dayReport))
      return false;
    if (dayReport) {
      if (reportSize(*result) < kReportedDays)
        addToReport(result, dayReport);
      else
        ++unreported;
      modified = true;
    }
    running = day->end_balance();
    // Days in the future do not count towards the present balance. If today ends at 150 and a day
    // next week at 80, the running sum finishes at 80 but the account is compared with 150.
    // Without a day up to today the start amount stands.
    if (day->date() <= endOfToday) todays = running;
  }
  if (unreported > 0)
    addToReport(result, KvError::informationWithTitleDescription(
                            kvp::trCount("_REPAIRED_N_MORE_ISSUES", unreported).arg(unreported),
                            QString()));

  const kvp::Decimal stored = account->computedBalance();
  if (!transactions->isAmountAEqualToAmountB(todays, stored)) {
    account->setBalance(todays);
    // A wrong account balance becomes the head of the report, and what was collected before moves
    // below it as a sub-error.
    KvErrorPtr top = KvError::informationWithTitleDescription(
        kvp::tr("_REPAIRED_ACCOUNT_BALANCE").arg(accountTitle(account)),
        kvp::tr("_REPAIRED_ACCOUNT_BALANCE_INFO").arg(amountText(stored), amountText(todays)));
    if (*result) top->addSubError(*result);
    *result = top;
    guiUpdateAccountKeyPath(account, QStringLiteral("balance"));
    // The balance changed without a difference passing through: folders and widget follow.
    updateAccountListBalancesDownFromWithGUIUpdates(account->list(), true);
    setNeedsWidgetUpdateForAccount(account);
  }
  // Returning true means the check ran to its end, not that something was repaired; the caller
  // learns that from the report. The transaction list is refreshed only for changed days, as a
  // corrected account balance alone alters no entry or day.
  if (modified) transactions->guiUpdateTransactionList();
  return true;
}

// ---- Picture clean-up.

bool KvCAccountsManager::runAccountImagesGarbageCollector() {
  // Each call does one slice of the work, so the clean-up can be spread over several calls.
  return m_accountImagesCollector->runSlice();
}

void KvCAccountsManager::clearAccountImagesGarbageCollectorCache() {
  m_accountImagesCollector->clear();
}

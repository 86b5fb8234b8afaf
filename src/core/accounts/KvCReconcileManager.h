#pragma once

#include "Decimal.h"
#include "KvCControllerRegistry.h"
#include "KvCReconcileManagerInterface.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

class KvCAccountsManager;
class KvCDAccount;
class KvCDDayBalance;
class KvCDReconcile;
class KvCReconcileGuiCtrlProtocol;
class KvCTransactionsManagerInterface;

namespace kvp {
class ManagedObjectContext;
}

// The reconcile periods of one open database: spans of days of an account with an expected
// start and end balance. Periods of modes 2-5 (week, month, quarter, year) cover whole calendar
// units from 00:00 of their first day to 23:59:59 of their last; custom periods (-1) have free
// dates. Creations return the new period or null (no context, unsupported mode, missing
// argument); setters return false for a missing value or period.
//
// Main thread only. Not copyable. Controllers are not owned.
class KvCReconcileManager : public KvCReconcileManagerInterface {
 public:
  // `accounts` gives the context and the transactions manager (not owned; may be null).
  explicit KvCReconcileManager(KvCAccountsManager* accounts);
  ~KvCReconcileManager() override;
  KvCReconcileManager(const KvCReconcileManager&) = delete;
  KvCReconcileManager& operator=(const KvCReconcileManager&) = delete;

  void openDatabaseManagerWillDeallocate() override;
  KvCTransactionsManagerInterface* transactionsManager() const { return m_transactionsManager; }

  bool addReconcileGuiCtrl(KvCReconcileGuiCtrlProtocol* controller);
  bool removeReconcileGuiCtrl(KvCReconcileGuiCtrlProtocol* controller);
  void updateGuiCtrlsReconcilesListForAccount(KvCDAccount* account);
  void updateGuiCtrlsForReconcileChangeAtKeyPath(KvCDReconcile* reconcile, const QString& keyPath);

  KvCDReconcile* addNewReconcileToAccount(KvCDAccount* account);
  KvCDReconcile* addNewReconcileFollowingReconcileToAccount(KvCDReconcile* previous,
                                                            KvCDAccount* account);
  KvCDReconcile* addNewReconcileWithStartDateAndEndDateForTimePeriodToAccount(
      const QDateTime& start, const QDateTime& end, qint64 mode, KvCDAccount* account);
  // Deletes the period (undoable) and tells the views; false for null.
  bool removeReconcile(KvCDReconcile* reconcile);

  bool changeTimePeriodWithStartDateAndEndDateForReconcile(qint64 mode, const QDateTime& start,
                                                           const QDateTime& end,
                                                           KvCDReconcile* reconcile);
  bool changeStartDateAndEndDateForReconcile(const QDateTime& start, const QDateTime& end,
                                             KvCDReconcile* reconcile);
  bool changeStartDateForReconcile(const QDateTime& date, KvCDReconcile* reconcile);
  bool changeEndDateForReconcile(const QDateTime& date, KvCDReconcile* reconcile);
  bool changeTimePeriodForReconcile(qint64 mode, KvCDReconcile* reconcile);
  bool changeStartBalanceForReconcile(const kvp::Decimal& balance, KvCDReconcile* reconcile);
  bool changeEndBalanceForReconcile(const kvp::Decimal& balance, KvCDReconcile* reconcile);

  // All periods of the account, creating the default period (without callbacks) when there is
  // none; none for null.
  std::optional<QList<KvCDReconcile*>> reconcilesForAccount(KvCDAccount* account);
  // The periods that end on the calendar day before `date` (at any time of that day), by start.
  std::optional<QList<KvCDReconcile*>> reconcilesForAccountWithEndDateNextToDate(
      KvCDAccount* account, const QDateTime& date);
  std::optional<QList<KvCDReconcile*>> reconcilesForAccountInRangeWithDateAndEndDate(
      KvCDAccount* account, const QDateTime& from, const QDateTime& to);
  std::optional<QList<KvCDDayBalance*>> dayBalancesForAccountInRangeWithDateAndEndDate(
      KvCDAccount* account, const QDateTime& from, const QDateTime& to);

 private:
  kvp::ManagedObjectContext* context() const;
  KvCDReconcile* insertReconcile(KvCDAccount* account);
  void takeBalancesFromDayBalances(KvCDReconcile* reconcile, KvCDAccount* account);

  KvCAccountsManager* m_accounts;                          // not owned; cleared before it goes away
  KvCTransactionsManagerInterface* m_transactionsManager;  // not owned
  KvCControllerRegistry<KvCReconcileGuiCtrlProtocol> m_controllers;
  bool m_sendUpdatesToGuiCtrl = true;
};

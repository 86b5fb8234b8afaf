#pragma once

#include "KvCAnalyserManagerInterface.h"
#include "KvCChartDataMatrixInterface.h"
#include "Decimal.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>

class KvAnalyserUserObjectProtocol;
class KvCAccountBalanceAnalyser;
class KvCDAccount;
class KvCDAnalyserObject;
class KvCDUser;
class KvCExpensesAnalyser;
class KvCIncomeAnalyser;
class KvCIncomeExpensesAnalyser;
class KvCProfitLossAnalyser;
class KvCStandardAnalyserObject;
class KvCTemporaryAnalyserSettingsObject;

namespace kvp {
class ManagedObjectContext;
}

// Makes and registers the analysers of one open database (or, without a database, of one
// worker's private context) and gives them the context to read, the user, exchange rates and a
// way to report errors. Every request makes a new analyser, computed at once; registries hold
// them until their last user leaves. The database's manager is used on the main thread; a
// worker's private manager on its thread, whose rate questions wait for the main thread.
class KvCAnalyserManager : public KvCAnalyserManagerInterface {
 public:
  // A rate from → to; 0 when none is known.
  using RateFunction = std::function<kvp::Decimal(const QString& from, const QString& to)>;

  // `databaseRates` answers on the calling (main) thread: the open database's exchange rates.
  explicit KvCAnalyserManager(KvCOpenDatabaseManager* database, RateFunction databaseRates = {});
  ~KvCAnalyserManager() override;
  KvCAnalyserManager(const KvCAnalyserManager&) = delete;
  KvCAnalyserManager& operator=(const KvCAnalyserManager&) = delete;

  KvCOpenDatabaseManager* openDatabaseManager() const { return m_database; }
  // The special context when set, else the open database's; null without either.
  kvp::ManagedObjectContext* analyserManagedObjectContext() const;
  void setAnalyserManagedObjectContext(kvp::ManagedObjectContext* context) {
    m_specialContext = context;
  }
  // Rates answered on the main thread; a question from another thread is carried there and
  // waits for the answer (none once the main thread can no longer answer).
  void setAnalyserExchangeRateManager(RateFunction mainThreadRates);
  // Rates the calling thread may ask itself (they carry the question where it belongs).
  void setAnalyserDirectExchangeRates(RateFunction rates) { m_directRates = std::move(rates); }
  // The analysers stop early, keeping what they have, once this says so.
  void setCancellationCheck(std::function<bool()> check) { m_isCancelled = std::move(check); }
  bool isCancelled() const { return m_isCancelled && m_isCancelled(); }
  // The chart data of new analysers; without one a plain matrix.
  void setChartDataMatrixFactory(KvCChartDataMatrixInterface::Factory factory) {
    m_matrixFactory = std::move(factory);
  }
  const KvCChartDataMatrixInterface::Factory& chartDataMatrixFactory() const {
    return m_matrixFactory;
  }

  KvCDUser* userForThisAnalyser() const;
  void presentError(const KvErrorPtr& error) const;
  // None when a code is missing or unknown to the currency registry; 0 when no rate is known.
  std::optional<kvp::Decimal> currentExchangeRateFromTo(const QString& from,
                                                        const QString& to) const;

  // Registration: a new analyser for `user`, set up and computed; null for a missing argument.
  std::shared_ptr<KvCAccountBalanceAnalyser> addAccountBalanceAnalyserForAccounts(
      const QList<KvCDAccount*>& accounts, const QDateTime& from, const QDateTime& to,
      const QString& currency, bool mergeValues, KvAnalyserUserObjectProtocol* user);
  std::shared_ptr<KvCAccountBalanceAnalyser> addAccountBalanceAnalyserForAnalyserObject(
      KvCDAnalyserObject* object, KvAnalyserUserObjectProtocol* user);
  std::shared_ptr<KvCExpensesAnalyser> addExpensesAnalyserForAnalyserObject(
      KvCDAnalyserObject* object, KvAnalyserUserObjectProtocol* user);
  std::shared_ptr<KvCExpensesAnalyser> addExpensesAnalyserForTemporaryAnalyserSettingsObject(
      const std::shared_ptr<KvCTemporaryAnalyserSettingsObject>& settings,
      KvAnalyserUserObjectProtocol* user);
  std::shared_ptr<KvCIncomeAnalyser> addIncomeAnalyserForAnalyserObject(
      KvCDAnalyserObject* object, KvAnalyserUserObjectProtocol* user);
  std::shared_ptr<KvCIncomeExpensesAnalyser> addIncomeExpensesAnalyserForAnalyserObject(
      KvCDAnalyserObject* object, KvAnalyserUserObjectProtocol* user);
  std::shared_ptr<KvCProfitLossAnalyser> addProfitLossAnalyserForAnalyserObject(
      KvCDAnalyserObject* object, KvAnalyserUserObjectProtocol* user);

  // Drops the analyser from the registry of its exact kind.
  void allUsersAreRemovedFromAnalyser(KvCStandardAnalyserObject* analyser);
  // Clears every registered analyser's back reference and empties the registries.
  void cleanAllAnalyserForAnalyserManagerDealloc();

  const QList<std::shared_ptr<KvCAccountBalanceAnalyser>>& accountBalanceAnalyserArray() const {
    return m_balance;
  }
  const QList<std::shared_ptr<KvCExpensesAnalyser>>& expensesAnalyserArray() const {
    return m_expenses;
  }
  const QList<std::shared_ptr<KvCIncomeAnalyser>>& incomeAnalyserArray() const { return m_income; }
  const QList<std::shared_ptr<KvCIncomeExpensesAnalyser>>& incomeExpensesAnalyserArray() const {
    return m_incomeExpenses;
  }
  const QList<std::shared_ptr<KvCProfitLossAnalyser>>& profitLossAnalyserArray() const {
    return m_profitLoss;
  }

 private:
  template <typename T>
  std::shared_ptr<T> registerStandard(KvCDAnalyserObject* object,
                                      KvAnalyserUserObjectProtocol* user,
                                      QList<std::shared_ptr<T>>* registry);
  std::optional<kvp::Decimal> askMainThread(const QString& from, const QString& to) const;

  KvCOpenDatabaseManager* m_database;  // not owned
  RateFunction m_databaseRates;
  kvp::ManagedObjectContext* m_specialContext = nullptr;  // not owned
  std::shared_ptr<RateFunction> m_mainThreadRates;
  RateFunction m_directRates;
  std::function<bool()> m_isCancelled;
  KvCChartDataMatrixInterface::Factory m_matrixFactory;
  QList<std::shared_ptr<KvCAccountBalanceAnalyser>> m_balance;
  QList<std::shared_ptr<KvCExpensesAnalyser>> m_expenses;
  QList<std::shared_ptr<KvCIncomeAnalyser>> m_income;
  QList<std::shared_ptr<KvCIncomeExpensesAnalyser>> m_incomeExpenses;
  QList<std::shared_ptr<KvCProfitLossAnalyser>> m_profitLoss;
};

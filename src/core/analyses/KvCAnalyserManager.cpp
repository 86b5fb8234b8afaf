/*
 * Creates analysers, keeps them in one registry per kind and answers their exchange rate
 * questions. Each way of adding one checks its input, attaches the user, applies the settings,
 * registers the analyser and runs updateAnalyse before returning it. The registries share
 * ownership with the callers until the last user leaves or the manager is destroyed. A rate
 * question asked off the main thread may be posted there, and the asker then blocks until it is
 * answered or dropped.
 */
#include "KvCAnalyserManager.h"

#include "KvCAccountBalanceAnalyser.h"
#include "KvCCurrencyManager.h"
#include "KvCDAnalyserObject.h"
#include "KvCDChart.h"
#include "KvCDUser.h"
#include "KvCExpensesAnalyser.h"
#include "KvCIncomeAnalyser.h"
#include "KvCIncomeExpensesAnalyser.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCProfitLossAnalyser.h"
#include "KvCStoredAnalyserSettings.h"
#include "KvCTemporaryAnalyserSettingsObject.h"

#include "FetchRequest.h"
#include "ManagedObjectContext.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

#include <condition_variable>
#include <mutex>

namespace {

// One rate question carried to the main thread. The asking thread waits until the answer is
// there or until the question can no longer be answered: the posted call is destroyed without
// running when the application object goes away, and that also wakes the asker.
struct RateQuestion {
  // Guards finished and answer, which the asking and the answering thread share.
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  std::optional<kvp::Decimal> answer;
  // The first call wins. After a normal run the guard's destructor calls this again with no value,
  // and the early return keeps the real answer.
  void finish(std::optional<kvp::Decimal> value) {
    std::lock_guard<std::mutex> lock(mutex);
    if (finished) return;
    answer = value;
    finished = true;
    done.notify_all();
  }
};

// Finishes the question without an answer when the posted call is dropped unrun.
struct RateQuestionGuard {
  std::shared_ptr<RateQuestion> question;
  ~RateQuestionGuard() {
    if (question) question->finish(std::nullopt);
  }
};

// Without an application object there is no other thread to post to, so the caller is treated as
// the main thread.
bool onMainThread() {
  const QCoreApplication* application = QCoreApplication::instance();
  return !application || QThread::currentThread() == application->thread();
}

}  // namespace

KvCAnalyserManager::KvCAnalyserManager(KvCOpenDatabaseManager* database, RateFunction databaseRates)
    : m_database(database), m_databaseRates(std::move(databaseRates)) {}

KvCAnalyserManager::~KvCAnalyserManager() { cleanAllAnalyserForAnalyserManagerDealloc(); }

// A special context takes precedence over the database's own, here and in userForThisAnalyser.
kvp::ManagedObjectContext* KvCAnalyserManager::analyserManagedObjectContext() const {
  if (m_specialContext) return m_specialContext;
  return m_database ? m_database->managedObjectContext() : nullptr;
}

// Held through a shared pointer so that a posted question keeps the function alive even if it is
// replaced, or the manager goes away, in the meantime. An empty function is stored as null, which
// currentExchangeRateFromTo reads as no such source.
void KvCAnalyserManager::setAnalyserExchangeRateManager(RateFunction mainThreadRates) {
  m_mainThreadRates =
      mainThreadRates ? std::make_shared<RateFunction>(std::move(mainThreadRates)) : nullptr;
}

// With a special context the user is the first one fetched from it; a failed or empty fetch gives
// null.
KvCDUser* KvCAnalyserManager::userForThisAnalyser() const {
  if (m_specialContext) {
    kvp::FetchRequest request;
    request.setEntityName(QStringLiteral("User"));
    const QList<kvp::ManagedObject*> users =
        m_specialContext->executeFetchRequest(request).value_or(QList<kvp::ManagedObject*>());
    return users.isEmpty() ? nullptr : dynamic_cast<KvCDUser*>(users.first());
  }
  return m_database ? dynamic_cast<KvCDUser*>(m_database->currentUser()) : nullptr;
}

void KvCAnalyserManager::presentError(const KvErrorPtr& error) const {
  if (m_database && error) m_database->presentError(error);
}

// Needs m_mainThreadRates to be set, which currentExchangeRateFromTo checks before calling.
std::optional<kvp::Decimal> KvCAnalyserManager::askMainThread(const QString& from,
                                                              const QString& to) const {
  const std::shared_ptr<RateFunction> rates = m_mainThreadRates;
  // On the main thread the function must be called directly: a queued call could not run while
  // this same thread waits for it.
  if (onMainThread()) return (*rates)(from, to);
  QCoreApplication* application = QCoreApplication::instance();
  auto question = std::make_shared<RateQuestion>();
  auto guard = std::make_shared<RateQuestionGuard>();
  guard->question = question;
  // The call captures shared pointers and copied strings, nothing of the manager itself. If it is
  // destroyed unrun, the last reference to the guard goes with it and the asker wakes with no
  // rate.
  const bool posted = QMetaObject::invokeMethod(
      application, [guard, rates, from, to] { guard->question->finish((*rates)(from, to)); },
      Qt::QueuedConnection);
  // If this local reference were kept, a dropped call could not destroy the guard and the wait
  // below would never end.
  guard.reset();  // from here the posted call holds the only guard
  if (!posted) return std::nullopt;
  std::unique_lock<std::mutex> lock(question->mutex);
  // Testing finished also covers an answer that arrived before the wait began, as well as spurious
  // wake-ups.
  question->done.wait(lock, [&] { return question->finished; });
  return question->answer;
}

// Both codes must be known to the currency registry. Then the first source that is set decides:
// direct rates, main thread rates, database rates. If it has no rate, the next one is not tried.
std::optional<kvp::Decimal> KvCAnalyserManager::currentExchangeRateFromTo(const QString& from,
                                                                          const QString& to) const {
  if (from.isEmpty() || to.isEmpty()) return std::nullopt;
  const KvCCurrencyManager& registry = KvCCurrencyManager::sharedManager();
  if (!registry.currencyForIsoCode(from) || !registry.currencyForIsoCode(to)) return std::nullopt;
  if (m_directRates) return m_directRates(from, to);
  if (m_mainThreadRates) return askMainThread(from, to);
  if (!m_database || !m_databaseRates) return std::nullopt;
  return m_databaseRates(from, to);
}

// Shared path for the analysers that read a stored object through a settings object. Returns null,
// with nothing registered, when an argument is null or the user is not accepted.
template <typename T>
std::shared_ptr<T> KvCAnalyserManager::registerStandard(KvCDAnalyserObject* object,
                                                        KvAnalyserUserObjectProtocol* user,
                                                        QList<std::shared_ptr<T>>* registry) {
  if (!object || !user) return nullptr;
  auto analyser = std::make_shared<T>(this);
  if (!analyser->addAnalyserUserObject(user)) return nullptr;
  analyser->setAnalyserSettingsObject(std::make_shared<KvCStoredAnalyserSettings>(object));
  // Only charts carry a period mode and a merge flag; any other object leaves the analyser's
  // defaults in place.
  if (const auto* chart = dynamic_cast<const KvCDChart*>(object)) {
    analyser->setPeriodMergeMode(static_cast<quint64>(chart->chart_pack_data_modus()));
    // For chart types above 2 the stored merge flag is not applied.
    if (chart->chart_type() <= 2) analyser->setMergeValues(chart->merge_values());
  }
  registry->append(analyser);
  // Comes last because the result depends on the settings and chart options applied above.
  analyser->updateAnalyse();
  return analyser;
}

// Takes its values directly instead of from a stored object. The period mode keeps its default, an
// empty currency means amounts are not converted, and null or repeated accounts are dropped by
// addRelevantAccount.
std::shared_ptr<KvCAccountBalanceAnalyser> KvCAnalyserManager::addAccountBalanceAnalyserForAccounts(
    const QList<KvCDAccount*>& accounts, const QDateTime& from, const QDateTime& to,
    const QString& currency, bool mergeValues, KvAnalyserUserObjectProtocol* user) {
  if (!user || !from.isValid() || !to.isValid()) return nullptr;
  auto analyser = std::make_shared<KvCAccountBalanceAnalyser>(this);
  if (!analyser->addAnalyserUserObject(user)) return nullptr;
  analyser->setStart_date(from);
  analyser->setEnd_date(to);
  analyser->setCurrency(currency);
  analyser->setMergeValues(mergeValues);
  for (KvCDAccount* account : accounts) analyser->addRelevantAccount(account);
  m_balance.append(analyser);
  analyser->updateAnalyse();
  return analyser;
}

// Does not go through registerStandard, because this analyser works from its own dates, currency
// and accounts. They are copied here once, so a later change to the object does not reach the
// analyser by itself.
std::shared_ptr<KvCAccountBalanceAnalyser>
KvCAnalyserManager::addAccountBalanceAnalyserForAnalyserObject(KvCDAnalyserObject* object,
                                                               KvAnalyserUserObjectProtocol* user) {
  if (!object || !user || !object->start_date().isValid() || !object->end_date().isValid())
    return nullptr;
  auto analyser = std::make_shared<KvCAccountBalanceAnalyser>(this);
  if (!analyser->addAnalyserUserObject(user)) return nullptr;
  analyser->setStart_date(object->start_date());
  analyser->setEnd_date(object->end_date());
  analyser->setCurrency(object->currency());
  analyser->setTitle(object->name());
  if (const auto* chart = dynamic_cast<const KvCDChart*>(object)) {
    analyser->setPeriodMergeMode(static_cast<quint64>(chart->chart_pack_data_modus()));
    // Unlike in registerStandard, the merge flag comes from chart_merge_values and applies to
    // every chart type.
    analyser->setMergeValues(chart->chart_merge_values());
  }
  // Serves only to look up the accounts and ends with this function. If the lookup fails, the
  // analyser is still registered, with no accounts and so no balances.
  KvCStoredAnalyserSettings settings(object);
  for (KvCDAccount* account :
       analyser->relevantAccountsFromAnalyserSettingsObject(&settings).value_or(
           QList<KvCDAccount*>()))
    analyser->addRelevantAccount(account);
  m_balance.append(analyser);
  analyser->updateAnalyse();
  return analyser;
}

std::shared_ptr<KvCExpensesAnalyser> KvCAnalyserManager::addExpensesAnalyserForAnalyserObject(
    KvCDAnalyserObject* object, KvAnalyserUserObjectProtocol* user) {
  return registerStandard(object, user, &m_expenses);
}

// Shares the caller's settings object instead of wrapping a stored one. Merging is taken from it,
// while the period mode keeps its default.
std::shared_ptr<KvCExpensesAnalyser>
KvCAnalyserManager::addExpensesAnalyserForTemporaryAnalyserSettingsObject(
    const std::shared_ptr<KvCTemporaryAnalyserSettingsObject>& settings,
    KvAnalyserUserObjectProtocol* user) {
  if (!settings || !user) return nullptr;
  auto analyser = std::make_shared<KvCExpensesAnalyser>(this);
  if (!analyser->addAnalyserUserObject(user)) return nullptr;
  analyser->setAnalyserSettingsObject(settings);
  analyser->setMergeValues(settings->merge_values());
  m_expenses.append(analyser);
  analyser->updateAnalyse();
  return analyser;
}

std::shared_ptr<KvCIncomeAnalyser> KvCAnalyserManager::addIncomeAnalyserForAnalyserObject(
    KvCDAnalyserObject* object, KvAnalyserUserObjectProtocol* user) {
  return registerStandard(object, user, &m_income);
}

std::shared_ptr<KvCIncomeExpensesAnalyser>
KvCAnalyserManager::addIncomeExpensesAnalyserForAnalyserObject(KvCDAnalyserObject* object,
                                                               KvAnalyserUserObjectProtocol* user) {
  return registerStandard(object, user, &m_incomeExpenses);
}

std::shared_ptr<KvCProfitLossAnalyser> KvCAnalyserManager::addProfitLossAnalyserForAnalyserObject(
    KvCDAnalyserObject* object, KvAnalyserUserObjectProtocol* user) {
  return registerStandard(object, user, &m_profitLoss);
}

namespace {
// Matches by address and stops at the first hit; an analyser that is not in the registry changes
// nothing.
template <typename T>
void removeFrom(QList<std::shared_ptr<T>>* registry, KvCStandardAnalyserObject* analyser) {
  for (qsizetype i = 0; i < registry->size(); ++i)
    if ((*registry)[i].get() == analyser) {
      // Moved out first: the analyser may be destroyed here, after the registry is consistent.
      std::shared_ptr<T> last = std::move((*registry)[i]);
      registry->removeAt(i);
      return;
    }
}
}  // namespace

// The registry may hold the last reference, so the analyser can be destroyed in this call. A
// caller that goes on using it must hold a shared pointer of its own.
void KvCAnalyserManager::allUsersAreRemovedFromAnalyser(KvCStandardAnalyserObject* analyser) {
  if (!analyser) return;
  // By exact kind: an income or profit-and-loss analyser descends from the expenses analyser
  // but lives in its own registry.
  const std::type_info& kind = typeid(*analyser);
  if (kind == typeid(KvCAccountBalanceAnalyser))
    removeFrom(&m_balance, analyser);
  else if (kind == typeid(KvCExpensesAnalyser))
    removeFrom(&m_expenses, analyser);
  else if (kind == typeid(KvCIncomeAnalyser))
    removeFrom(&m_income, analyser);
  else if (kind == typeid(KvCIncomeExpensesAnalyser))
    removeFrom(&m_incomeExpenses, analyser);
  else if (kind == typeid(KvCProfitLossAnalyser))
    removeFrom(&m_profitLoss, analyser);
}

// Callers may still hold analysers that outlive the manager, so each back pointer is cleared
// before the registries let go. The account balance analyser, for one, tests for a null manager
// before asking for a rate or a cancellation.
void KvCAnalyserManager::cleanAllAnalyserForAnalyserManagerDealloc() {
  auto clear = [](auto* registry) {
    for (const auto& analyser : *registry) analyser->setAnalyserManager(nullptr);
    registry->clear();
  };
  clear(&m_balance);
  clear(&m_expenses);
  clear(&m_income);
  clear(&m_incomeExpenses);
  clear(&m_profitLoss);
}

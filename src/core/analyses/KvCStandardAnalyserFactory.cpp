/*
 * Builds a private analyser manager for one request, sets its context, rates and cancellation
 * check, and lets it create the analyser of the wanted kind. Manager and analyser are then
 * returned as one object that forwards calls to the analyser. The caller thus owns both together,
 * and the analyser can still reach its manager for as long as it exists.
 */
#include "KvCStandardAnalyserFactory.h"

#include "KvCAnalyserManager.h"
#include "KvCExpensesAnalyser.h"
#include "KvCIncomeAnalyser.h"
#include "KvCProfitLossAnalyser.h"

namespace {

// The analyser with the private manager it was made by; the manager outlives it.
class ManagedAnalyser : public KvCAnalyserProtocol {
 public:
  ManagedAnalyser(std::unique_ptr<KvCAnalyserManager> manager,
                  std::shared_ptr<KvCExpensesAnalyser> analyser)
      : m_manager(std::move(manager)), m_analyser(std::move(analyser)) {}
  QList<KvCAnalyserEntryWrapper> relevantDataObjects() const override {
    return m_analyser->relevantDataObjects();
  }
  QStringList missingRateCurrencies() const override { return m_analyser->missingRateCurrencies(); }
  QList<KvCAnalyserEntryWrapper> unconvertedDataObjects() const override {
    return m_analyser->unconvertedDataObjects();
  }
  // When the last user leaves, the analyser calls its manager. Both are still held by this object
  // then, so neither disappears during the call.
  void removeAnalyserUserObject(KvAnalyserUserObjectProtocol* user) override {
    m_analyser->removeAnalyserUserObject(user);
  }

 private:
  // Members are destroyed in reverse order of declaration, so m_analyser is released before the
  // manager it points to. Swapping these two lines would break that.
  std::unique_ptr<KvCAnalyserManager> m_manager;
  std::shared_ptr<KvCExpensesAnalyser> m_analyser;
};

}  // namespace

std::unique_ptr<KvCAnalyserProtocol>
KvCStandardAnalyserFactory::newAnalyserForAnalyserObjectUserObject(
    Kind kind, KvCDAnalyserObject* object, KvAnalyserUserObjectProtocol* user,
    const Environment& environment) {
  // The object, the user and the context are all required; a missing rate function is replaced
  // below.
  if (!object || !user || !environment.context) return nullptr;
  auto manager = std::make_unique<KvCAnalyserManager>(nullptr);
  manager->setAnalyserManagedObjectContext(environment.context);
  // The environment's rates carry a worker's question to the main thread themselves.
  manager->setAnalyserDirectExchangeRates(
      environment.currentExchangeRateFromTo
          ? environment.currentExchangeRateFromTo
          : KvCAnalyserManager::RateFunction(
                [](const QString&, const QString&) { return kvp::Decimal::zero(); }));
  // Context, rates and cancellation must be set before the add call below, which already computes
  // the analysis.
  manager->setCancellationCheck(environment.isCancelled);
  std::shared_ptr<KvCExpensesAnalyser> analyser;
  switch (kind) {
    case Kind::Expenses:
      analyser = manager->addExpensesAnalyserForAnalyserObject(object, user);
      break;
    case Kind::Income:
      analyser = manager->addIncomeAnalyserForAnalyserObject(object, user);
      break;
    case Kind::ProfitLoss:
      analyser = manager->addProfitLossAnalyserForAnalyserObject(object, user);
      break;
  }
  // On failure the local manager is destroyed with this return and nothing is left behind.
  if (!analyser) return nullptr;
  return std::make_unique<ManagedAnalyser>(std::move(manager), std::move(analyser));
}

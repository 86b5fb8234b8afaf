#pragma once

#include "DatabaseTestSupport.h"
#include "KvCBudgetManager.h"
#include "KvCCategoryManager.h"
#include "KvCChartsManager.h"
#include "KvCContactManager.h"
#include "KvCLedgerEntityManagerFactory.h"
#include "KvCOpenDemoDatabaseManager.h"
#include "KvCStandardAnalyserFactory.h"

#include "Decimal.h"
#include "FetchRequest.h"

#include <QtCore/QTimeZone>

namespace demotest {

// The entity managers the demo contents are made with: the ledger's, the contacts, categories,
// budgets and charts; everything else keeps the least behaviour.
class DemoFactory : public KvCLedgerEntityManagerFactory {
 public:
  std::unique_ptr<KvCContactManagerInterface> newContactManager(
      KvCOpenDatabaseManager* manager) override {
    return std::make_unique<KvCContactManager>(manager);
  }
  std::unique_ptr<KvCCategoryManagerInterface> newCategoryManager(
      KvCOpenDatabaseManager* manager) override {
    return std::make_unique<KvCCategoryManager>(manager);
  }
  std::unique_ptr<KvCBudgetManagerInterface> newBudgetManager(
      KvCOpenDatabaseManager* manager) override {
    return std::make_unique<KvCBudgetManager>(manager,
                                              std::make_shared<KvCStandardAnalyserFactory>());
  }
  std::unique_ptr<KvCChartsManagerInterface> newChartsManager(
      KvCOpenDatabaseManager* manager) override {
    return std::make_unique<KvCChartsManager>(manager);
  }
};

// A fixed moment in GMT (the program's zone).
inline QDateTime gmt(int year, int month, int day, int hour = 12) {
  return QDateTime(QDate(year, month, day), QTime(hour, 0), QTimeZone::utc());
}

// A demo package in `folder` made with `seed` at `now`; empty on failure.
inline QUrl makeDemo(const QString& folder, quint32 seed, const QDateTime& now) {
  KvErrorPtr error;
  const QUrl url = KvCOpenDemoDatabaseManager::createDemoDatabaseInFolder(
      QUrl::fromLocalFile(folder), std::make_shared<DemoFactory>(),
      [&](KvCOpenDemoDatabaseManager* handle) {
        handle->setClock([now] { return now; });
        handle->setRandomSeed(seed);
      },
      &error);
  EXPECT_FALSE(url.isEmpty()) << (error ? error->description().toStdString() : "");
  return url;
}

// Every object of `entity` in `context`.
inline QList<kvp::ManagedObject*> objectsOf(kvp::ManagedObjectContext* context,
                                            const QString& entity) {
  kvp::FetchRequest request;
  request.setEntityName(entity);
  return context->executeFetchRequest(request, nullptr).value_or(QList<kvp::ManagedObject*>());
}

}  // namespace demotest

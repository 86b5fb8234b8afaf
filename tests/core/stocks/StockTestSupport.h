#pragma once

#include "../transactions/LedgerTestSupport.h"

#include "KvCDStock.h"
#include "KvCDStockBuy.h"
#include "KvCDStockEntry.h"
#include "KvCDStockList.h"
#include "KvCStockGuiProtocol.h"
#include "KvCStockManager.h"
#include "KvColor.h"

namespace stocktest {

using namespace ledgertest;


// A stock manager whose downloads the test says are running.
class TestStockManager : public KvCStockManager {
 public:
  using KvCStockManager::KvCStockManager;
  QSet<const KvCDStock*> loading;
  bool isLoadingStock(const KvCDStock* stock) const override {
    return loading.contains(stock) || KvCStockManager::isLoadingStock(stock);
  }
};

class StockFactory : public KvCLedgerEntityManagerFactory {
 public:
  using KvCLedgerEntityManagerFactory::KvCLedgerEntityManagerFactory;
  std::shared_ptr<KvCLedgerServicesInterface> rates;
  std::unique_ptr<KvCStockManagerInterface> newStockManager(KvCOpenDatabaseManager* manager) override {
    return std::make_unique<TestStockManager>(manager, rates);
  }
};

class RecordingStockGui : public KvCStockGuiProtocol {
 public:
  QStringList calls;
  void stockListsUpdated() override { calls << "lists"; }
  void updateStockKeyPath(KvCDStock*, const QString& keyPath) override { calls << "stock:" + keyPath; }
  void updateStockListKeyPath(KvCDStockList*, const QString& keyPath) override { calls << "folder:" + keyPath; }
  void stockManagerWillDeallocate(KvCStockManager*) override { calls << "dealloc"; }
  void updateStockBuyKeyPath(KvCDStockBuy*, const QString& keyPath) override { calls << "buy:" + keyPath; }
  void updateStockEntryKeyPath(KvCDStockEntry*, const QString& keyPath) override { calls << "entry:" + keyPath; }
};

inline kvp::Decimal storedDecimal(const kvp::ManagedObject* object, const char* key) {
  const QVariant value = object->valueForKey(QString::fromLatin1(key));
  return value.isNull() ? kvp::Decimal::notANumber() : object->decimalValue(QString::fromLatin1(key));
}

class StockFixture : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    KvHelper::setCurrentDateProviderForTesting([] { return day(2026, 3, 15, 10); });
    services = std::make_shared<RecordingServices>();
    services->currentRates[{QStringLiteral("USD"), QStringLiteral("EUR")}] = dec("0.9");
    auto factory = std::make_shared<StockFactory>(services);
    factory->rates = services;
    db = std::make_unique<KvCOpenDatabaseManager>(
        QUrl::fromLocalFile(QDir(dir.path()).filePath(QStringLiteral("0A1B - Depot.kvdb"))), factory);
    bool wrong = true;
    ASSERT_TRUE(db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong));
    stocks = dynamic_cast<TestStockManager*>(db->stockManager());
    ASSERT_NE(stocks, nullptr);
    stocks->addStockGuiController(&gui);
    root = stocks->mainStockList();
    ASSERT_NE(root, nullptr);
    root->setCurrency(QStringLiteral("EUR"));
  }
  void TearDown() override {
    if (stocks) stocks->removeStockGuiController(&gui);
    if (db) db->closeDatabase();
    db.reset();
    KvHelper::setCurrentDateProviderForTesting({});
  }
  KvCDStockList* folder(KvCDStockList* parent, const QString& currency = QStringLiteral("EUR")) {
    KvCDStockList* list = stocks->addNewStockListToStockList(parent);
    list->setCurrency(currency);
    list->setIncluded_in_funds(true);
    return list;
  }
  // A stock kept by hand holding `shares` at `price`.
  KvCDStock* stock(KvCDStockList* list, const QString& currency, const char* shares, const char* price,
                   const QString& name = QString()) {
    KvCDStock* s = stocks->addNewStockToStockList(list);
    s->setName(name);
    s->setCurrency(currency);
    s->setDatasource(0);
    KvCDStockBuy* buy = stocks->addNewStockBuyToStock(s);
    stocks->changeStockBuyPriceForStockBuy(dec("1"), buy);
    stocks->changeStockBuyQuantityForStockBuy(QString::fromLatin1(shares).toDouble(), buy);
    stocks->changeStockLastStockRateForStock(dec(price), s);
    return s;
  }
  static QStringList names(KvCDStockList* list) {
    QStringList result;
    for (KvCDStockListObject* member : list->list_objects()) result << member->name();
    return result;
  }

  QTemporaryDir dir;
  std::shared_ptr<RecordingServices> services;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  TestStockManager* stocks = nullptr;
  KvCDStockList* root = nullptr;
  RecordingStockGui gui;
};

}  // namespace stocktest

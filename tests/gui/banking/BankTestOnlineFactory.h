#pragma once

// The online manager of the banking windows' tests: it reaches the test bank like the
// application's, but starts no automatic updates and has no OFX controller; and the PIN/TAN
// access of the loopback test bank the tests connect an account to.

#include "JobsTestBank.h"
#include "KavaroHBCIController.h"
#include "KvCDAccount.h"
#include "KvCDHBCIProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCOnlineManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvHBCIFileCacheDataController.h"
#include "KvHBCIJobsControllerBackend.h"
#include "LedgerTestSupport.h"

#include <chrono>
#include <memory>

class BankTestOnlineManager : public KvCOnlineManager {
 public:
  using KvCOnlineManager::KvCOnlineManager;
  void updateAutomaticOnlineAccountSyncing() override {}

 protected:
  KavaroOFXController* ofxControllerForCommunicator() override { return nullptr; }
};

class BankTestOnlineFactory : public KvCLedgerEntityManagerFactory {
 public:
  using KvCLedgerEntityManagerFactory::KvCLedgerEntityManagerFactory;
  std::unique_ptr<KvCOnlineManagerInterface> newOnlineManager(
      KvCOpenDatabaseManager* manager) override {
    return std::make_unique<BankTestOnlineManager>(manager);
  }
};

// The FinTS queue trusting the test bank, the database's cache folder registered, and user1's
// access of bank 12030000 made and related to `account` (account 1234567 of that bank).
inline KvCDHBCIProvider* connectToTestBank(const JobsTestBank& bank, KvCOpenDatabaseManager& db,
                                           KvCOnlineManager& online, KvCDAccount* account,
                                           const QString& cacheFolder) {
  using namespace std::chrono_literals;
  KavaroHBCIController& controller = KavaroHBCIController::defaultHBCIController();
  controller.installBackend(std::make_shared<KvHBCIJobsControllerBackend>(
      bank.trusting(), std::make_shared<KvHBCIFileCacheDataController>(20ms)));
  controller.registerContextKeyWithSavePath(db.contextKey(), cacheFolder);
  KvCDHBCIProvider* provider = online.addNewHBCIProvider();
  online.changeBankIdFor(QStringLiteral("12030000"), provider);
  online.changeUserIdFor(QStringLiteral("user1"), provider);
  online.changeCustomerIdFor(QStringLiteral("user1"), provider);
  online.changeServerURLFor(QStringLiteral("https://localhost:%1/fints").arg(bank.port), provider);
  online.changeHBCIVersionFor(300, provider);
  provider->setCountry_id(280);
  account->setBank_id(QStringLiteral("12030000"));
  account->setAccount_id(QStringLiteral("1234567"));
  auto* relation = KvCDOnlineProviderRelation::insertNewObjectInContext(db.managedObjectContext());
  relation->setAccount(account);
  relation->setOnline_provider(provider);
  return provider;
}

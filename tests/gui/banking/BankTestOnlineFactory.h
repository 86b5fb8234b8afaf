#pragma once

// The online manager of the banking windows' tests: it reaches the test bank like the
// application's, but starts no automatic updates and has no OFX controller.

#include "KvCOnlineManager.h"
#include "LedgerTestSupport.h"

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

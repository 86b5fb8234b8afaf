/*
 * Builds the ledger's managers for an open database. The accounts manager gets a callback that
 * makes its transactions manager, which in turn gets a callback that makes the attachments
 * manager. The reconcile manager is built on the accounts manager the database already holds.
 */
#include "KvCLedgerEntityManagerFactory.h"

#include "KvCAccountsManager.h"
#include "KvCLedgerServicesInterface.h"
#include "KvCMediaObjectsManagerInterface.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCReconcileManager.h"
#include "KvCTransactionsManager.h"

KvCLedgerEntityManagerFactory::KvCLedgerEntityManagerFactory(
    std::shared_ptr<KvCLedgerServicesInterface> services)
    : m_services(std::move(services)) {}

KvCLedgerEntityManagerFactory::~KvCLedgerEntityManagerFactory() = default;

std::unique_ptr<KvCAccountsManagerInterface> KvCLedgerEntityManagerFactory::newAccountsManager(
    KvCOpenDatabaseManager* manager) {
  // Both lambdas capture this and call newMediaObjectsManager virtually, so a derived factory's
  // override is the one used.
  return std::make_unique<KvCAccountsManager>(
      manager, newLedgerServices(manager), [this](KvCAccountsManager* accounts) {
        return std::unique_ptr<KvCTransactionsManagerInterface>(
            std::make_unique<KvCTransactionsManager>(accounts,
                                                     [this](KvCTransactionsManager* transactions) {
                                                       return newMediaObjectsManager(transactions);
                                                     }));
      });
}

std::unique_ptr<KvCReconcileManagerInterface> KvCLedgerEntityManagerFactory::newReconcileManager(
    KvCOpenDatabaseManager* manager) {
  // Null without a database or when its accounts manager is of another type; the reconcile manager
  // is still made, with a null accounts manager.
  auto* accounts =
      manager ? dynamic_cast<KvCAccountsManager*>(manager->accountsManager()) : nullptr;
  return std::make_unique<KvCReconcileManager>(accounts);
}

std::unique_ptr<KvCMediaObjectsManagerInterface>
KvCLedgerEntityManagerFactory::newMediaObjectsManager(KvCTransactionsManager*) {
  return std::make_unique<KvCMediaObjectsManagerInterface>();
}

std::shared_ptr<KvCLedgerServicesInterface> KvCLedgerEntityManagerFactory::newLedgerServices(
    KvCOpenDatabaseManager*) {
  return m_services;
}

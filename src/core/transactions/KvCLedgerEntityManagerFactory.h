#pragma once

#include "KvCEntityManagerFactory.h"

#include <memory>

class KvCLedgerServicesInterface;
class KvCMediaObjectsManagerInterface;
class KvCTransactionsManager;

// A factory whose accounts manager (with its transactions manager) and reconcile manager are
// the ledger's own; every other manager keeps the least behaviour of the base factory. The
// application derives its factory from this one. `services` are handed to the managers it
// makes (null: least behaviour). Main thread only.
class KvCLedgerEntityManagerFactory : public KvCEntityManagerFactory {
 public:
  explicit KvCLedgerEntityManagerFactory(
      std::shared_ptr<KvCLedgerServicesInterface> services = nullptr);
  ~KvCLedgerEntityManagerFactory() override;

  std::unique_ptr<KvCAccountsManagerInterface> newAccountsManager(
      KvCOpenDatabaseManager* manager) override;
  std::unique_ptr<KvCReconcileManagerInterface> newReconcileManager(
      KvCOpenDatabaseManager* manager) override;
  // The attachments manager of a transactions manager, made when that is made; this class: the
  // least behaviour. The accounts managers this factory makes call it, so the factory must
  // outlive them (the open database that holds it does).
  virtual std::unique_ptr<KvCMediaObjectsManagerInterface> newMediaObjectsManager(
      KvCTransactionsManager* transactions);
  // The services handed to the accounts manager of `manager`; this class: the ones given at
  // construction, shared by every database.
  virtual std::shared_ptr<KvCLedgerServicesInterface> newLedgerServices(
      KvCOpenDatabaseManager* manager);

 private:
  std::shared_ptr<KvCLedgerServicesInterface> m_services;
};

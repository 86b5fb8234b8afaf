#pragma once

#include <QtCore/QString>

#include <memory>

class KvCDAccount;

// What the transaction list asks of online banking for an account: the jobs the bank offers and
// whether an import runs. The online-banking GUI installs its implementation; until then this
// default answers that nothing is offered and nothing runs, so the banking buttons stay hidden.
// Main thread only.
class KvTransactionListOnlineServices {
 public:
  virtual ~KvTransactionListOnlineServices() = default;
  virtual bool syncSupportedForAcount(KvCDAccount* /*account*/) { return false; }
  virtual bool transferJobsSupportedForAcount(KvCDAccount* /*account*/) { return false; }
  virtual bool stockOrdersJobsSupportedForAcount(KvCDAccount* /*account*/) { return false; }
  virtual bool isImportingForAccount(KvCDAccount* /*account*/) { return false; }
  // The bank's homepage from its directory; empty when unknown.
  virtual QString hompageURLForBankIDAndCountry(const QString& /*bankID*/, qint64 /*country*/) {
    return QString();
  }

  // The installed services (the default when none is installed).
  static KvTransactionListOnlineServices& shared();
  static void install(std::unique_ptr<KvTransactionListOnlineServices> services);
};

#pragma once

#include "Decimal.h"
#include "KvError.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <optional>

class KvCDAccount;
class KvCDBasisEntry;
class KvCDCategory;
class KvCDEntry;
class KvCDOnlineProviderRelation;
class KvCDSplitEntry;

namespace kvp {
class ManagedObject;
}

// The services of subsystems built after the ledger that the accounts, reconcile and
// transactions managers call: report caches, budgets, categories, currency registry and
// exchange rates, the online manager, usage statistics, widget files and automatic contact
// assignment. The application installs an implementation
// that forwards to the real managers; each default here is the least behaviour (nothing to
// clean, no budgets, no exchange-rate manager, no online manager), so the ledger runs and is
// tested without them. Main thread only.
class KvCLedgerServicesInterface {
 public:
  virtual ~KvCLedgerServicesInterface() = default;

  // ---- Reports manager: drops every cached report.
  virtual void cleanUpManagedReports() {}

  // ---- Budget manager.
  virtual QList<kvp::ManagedObject*> budgetsWithRelationsToAccounts(
      const QList<KvCDAccount*>& /*accounts*/) {
    return {};
  }
  virtual void updateBudgetsFromArray(const QList<kvp::ManagedObject*>& /*budgets*/) {}
  virtual void updateBudgetsWithRelationsToAccounts(const QList<KvCDAccount*>& /*accounts*/) {}
  virtual void updateBudgetsWithTagsAndRelationsToAccounts(
      const QList<KvCDAccount*>& /*accounts*/) {}

  // ---- Category manager: one attribute of a category changed ("entries").
  virtual void guiUpdateCategoryKeyPath(KvCDCategory* /*category*/, const QString& /*keyPath*/) {}

  // ---- Currency registry: the registry's ISO code for a code ("" when unknown); the ISO code
  // of the current locale's currency ("" when none); a country by ISO 3166 code.
  virtual QString currencyIsoCodeForCode(const QString& code) {
    return code.size() == 3 ? code.toUpper() : QString();
  }
  virtual QString currencyIsoCodeForCurrentLocale() { return {}; }
  struct Country {
    qint64 hbciCode = 0;
    QString currencyCode;  // empty when the registry has none
  };
  // False when the registry does not know the country.
  virtual bool countryForIsoCode(const QString& /*isoCode*/, Country* /*country*/) { return false; }

  // ---- Exchange-rate manager (of the open database). Rates convert an amount of `from` into
  // `to`. A manager that knows no rate answers 0.
  virtual bool hasExchangeRateManager() { return false; }
  virtual kvp::Decimal currentExchangeRateFromTo(const QString& /*from*/, const QString& /*to*/) {
    return kvp::Decimal::zero();
  }
  virtual kvp::Decimal exchangeRateForDayFromTo(const QDateTime& /*day*/, const QString& /*from*/,
                                                const QString& /*to*/) {
    return kvp::Decimal::zero();
  }

  // ---- Online manager; `hasOnlineManager` false means every answer is NO.
  virtual bool hasOnlineManager() { return false; }
  virtual bool syncSupportedForAcount(KvCDAccount* /*account*/) { return false; }
  virtual bool isHBCICardAvailableForAccount(KvCDAccount* /*account*/) { return false; }
  virtual bool startOptimizedOnlineSyncForRelation(KvCDOnlineProviderRelation* /*relation*/,
                                                   KvErrorPtr* /*error*/) {
    return false;
  }
  // Whether an online import runs for the account (deletions wait for it).
  virtual bool isImportingForAccount(KvCDAccount* /*account*/) { return false; }
  // Removes the account's online connection (before the account is deleted).
  virtual void removeOnlineProviderConnectionForAccount(KvCDAccount* /*account*/) {}
  // Values of the widget file; empty when unknown (the key is then left out).
  virtual QString updAccountIDForAccountIDHbciProvider(const QString& /*accountID*/,
                                                       kvp::ManagedObject* /*provider*/) {
    return {};
  }
  // The first allowed TAN procedure code of the provider; none when unknown.
  virtual std::optional<qint64> firstTanMethodForHBCIProvider(kvp::ManagedObject* /*provider*/) {
    return std::nullopt;
  }
  virtual QString serverURLForBankIDCountryHbciMedium(const QString& /*bankID*/, qint64 /*country*/,
                                                      qint64 /*medium*/) {
    return {};
  }
  // "ofxAccBankID", "ofxAccBranchID", "ofxAccAccountID", "ofxAccAccountType", "ofxAccKeyChecksum"
  // of the OFX account connected to the account; empty when there is none.
  virtual QVariantMap ofxAccountDictForAccount(KvCDAccount* /*account*/) { return {}; }

  // ---- Usage statistics.
  virtual void incrementCounterForStatsKey(const QString& /*key*/) {}

  // ---- Automatic contact assignment.
  virtual void assignContactToEntriesError(const QList<KvCDBasisEntry*>& /*entries*/,
                                           KvErrorPtr* /*error*/) {}
};

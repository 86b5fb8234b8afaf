#pragma once

#include "KvError.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <memory>

class KvBankInfoBank;
class KvCDAccount;
class KvCDHBCIProvider;
class KvCDOnlineProvider;
class KvCDOnlineProviderRelation;
class KvCOpenDatabaseManager;
class KvHBCIUPDAccountObject;
class KvOFXBankInfoBank;
class KvOFXStatementTransaction;

namespace kvp {
class ManagedObject;
}

// What an open database calls on the online manager. The manager's subsystem implements it and the
// application's factory (KvCEntityManagerFactory) makes it; the defaults are the least
// behaviour that lets a database open, save and close without that subsystem.
// Main thread only; the handle owns it.
class KvCOnlineManagerInterface {
 public:
  virtual ~KvCOnlineManagerInterface() = default;
  // GUI refresh after an undo or redo.
  virtual void guiUpdateOnlineProviderAddedOrDeleted() {}
  virtual void guiUpdateOnlineProviderKeyPath(KvCDOnlineProvider* /*provider*/,
                                              const QString& /*keyPath*/) {}
  virtual bool isImportingTransactionsOrOtherData() { return false; }
  // True while a job of the account synchronisation runs (its dialogue with the bank has not
  // ended, or its results are being imported).
  virtual bool isSynchronisingWithBank() { return false; }
  // The name the bank directory lists for the BIC; "" when it lists none (and without the
  // online subsystem).
  virtual QString bankNameForBIC(const QString& /*bic*/) { return QString(); }
  virtual void databaseWillBeClosed() {}
  // Sent shortly after the database opened: connections synchronised at opening, then the
  // timer of automatic synchronisation.
  virtual void startAutomaticOnlineAccountSyncing() {}
  // Queues the statement transactions of an imported OFX file for `account` and returns at
  // once; the entries are created later in the manager's own batches. `settings` holds
  // "kill_spaces", "format_words", "auto_assign_categories", "auto_assign_contacts",
  // "auto_create_contacts" (flags) and "min_import_date". True when queued, and for an empty
  // list or no account (nothing to do). Without the online subsystem it refuses: false with an
  // error.
  virtual bool importOFXTransactionsFromFileImportToAccountWithImportSettings(
      const QList<std::shared_ptr<KvOFXStatementTransaction>>& transactions, KvCDAccount* account,
      const QVariantMap& settings, KvErrorPtr* error);

  // ---- The bank directories (the completion lists search them). Without the online subsystem
  // they are empty. `country` is the directory's country code (280 for Germany).
  // Banks whose name or city contains the text.
  virtual QList<std::shared_ptr<KvBankInfoBank>> findBanksWithNameCountry(const QString& /*text*/,
                                                                          int /*country*/) {
    return {};
  }
  // Banks whose BIC, or bank code, begins with the text.
  virtual QList<std::shared_ptr<KvBankInfoBank>> findBanksWithPrefixBICCountry(
      const QString& /*text*/, int /*country*/) {
    return {};
  }
  virtual QList<std::shared_ptr<KvBankInfoBank>> findBanksWithPrefixBankIDCountry(
      const QString& /*text*/, int /*country*/) {
    return {};
  }
  // OFX banks whose name, or the FID or ORG of one of whose services, contains the text
  // (ignoring case and diacritics).
  virtual QList<std::shared_ptr<KvOFXBankInfoBank>> findOFXBanksWithString(
      const QString& /*text*/) {
    return {};
  }
  // The directory's name of a bank; "" when it lists none.
  virtual QString bankNameForBankIDAndCountry(const QString& /*bankID*/, int /*country*/) {
    return QString();
  }
  // The name of the bank's main office in the banking directory; "" when it lists none.
  virtual QString getMainNameForBankIDAndCountry(const QString& bankID, int country) {
    return bankNameForBankIDAndCountry(bankID, country);
  }
  // The OFX directory's name of a bank by its FID, ORG, server address and country; "" when
  // it lists none.
  virtual QString bankNameWithFIDORGServerURLCountry(const QString& /*fid*/, const QString& /*org*/,
                                                     const QString& /*serverURL*/,
                                                     int /*country*/) {
    return QString();
  }

  // ---- Online logins and the accounts their banks reported.
  virtual QList<KvCDHBCIProvider*> allHBCIProviders() { return {}; }
  virtual QList<std::shared_ptr<KvHBCIUPDAccountObject>> updAccountObjectsForHBCIProvider(
      KvCDHBCIProvider* /*provider*/) {
    return {};
  }
  // The database accounts connected to a bank-reported account of a login.
  virtual QList<KvCDAccount*> connectedAccountsForUpdAccount(
      KvCDHBCIProvider* /*provider*/, const KvHBCIUPDAccountObject& /*account*/) {
    return {};
  }

  // ---- Import settings of an account connection: each writes a changed copy of the
  // connection's import settings dictionary back to it; false for a missing connection.
  virtual bool changeFormatWordsFor(bool value, KvCDOnlineProviderRelation* relation);
  virtual bool changeKillSpacesFor(bool value, KvCDOnlineProviderRelation* relation);
  virtual bool changeMarkWithFlagFor(bool value, KvCDOnlineProviderRelation* relation);
  virtual bool changeAutoAssignCategoriesFor(bool value, KvCDOnlineProviderRelation* relation);
  virtual bool changeAutoAssignContactsFor(bool value, KvCDOnlineProviderRelation* relation);
  virtual bool changeAutoCreateContactsFor(bool value, KvCDOnlineProviderRelation* relation);
  virtual bool changePushToUserNotificationCenterFor(bool value,
                                                     KvCDOnlineProviderRelation* relation);
  // 0 removes the key.
  virtual bool changeMaxDaysToImportFor(quint64 days, KvCDOnlineProviderRelation* relation);
  // An invalid date removes the key.
  virtual bool changeMinImportDateFor(const QDateTime& date, KvCDOnlineProviderRelation* relation);
  // The connection's own attribute `auto_load_time_interval`, stored when it differs.
  virtual bool changeAutoLoadTimeIntervalFor(qint64 interval, KvCDOnlineProviderRelation* relation);

  // ---- A provider's standard import settings, the same keys ("auto_load_time_interval" for the
  // interval); false for a missing provider. Without the online subsystem the value is stored
  // with the provider only (the subsystem also applies it to every connection of the provider).
  virtual bool changeStdFormatWordsFor(bool value, KvCDOnlineProvider* provider);
  virtual bool changeStdKillSpacesFor(bool value, KvCDOnlineProvider* provider);
  virtual bool changeStdMarkWithFlagFor(bool value, KvCDOnlineProvider* provider);
  virtual bool changeStdAutoAssignCategoriesFor(bool value, KvCDOnlineProvider* provider);
  virtual bool changeStdAutoAssignContactsFor(bool value, KvCDOnlineProvider* provider);
  virtual bool changeStdAutoCreateContactsFor(bool value, KvCDOnlineProvider* provider);
  virtual bool changeStdPushToUserNotificationCenterFor(bool value, KvCDOnlineProvider* provider);
  virtual bool changeStdMaxDaysToImportFor(quint64 days, KvCDOnlineProvider* provider);
  virtual bool changeStdMinImportDateFor(const QDateTime& date, KvCDOnlineProvider* provider);
  virtual bool changeStdAutoLoadTimeIntervalFor(qint64 interval, KvCDOnlineProvider* provider);

 protected:
  // Writes `value` under `key` of a copy of the dictionary (an invalid value removes the key).
  static bool changeImportSettingFor(const QString& key, const QVariant& value,
                                     KvCDOnlineProviderRelation* relation);
  static bool changeStdImportSettingFor(const QString& key, const QVariant& value,
                                        KvCDOnlineProvider* provider);
};

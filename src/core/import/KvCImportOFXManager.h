#pragma once

#include "KvCImportDatabaseLink.h"
#include "KvCImportManagerInterface.h"
#include "KvCImportOFXStatement.h"
#include "KvError.h"

#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>

#include <functional>
#include <memory>

class KvCDAccount;
class KvCImportOFXAccount;
class KvCImportOFXGuiCtrlProtocol;
class KvCImportOFXMessage;
class KvCOpenDatabaseManager;

Q_DECLARE_METATYPE(std::shared_ptr<KvCImportOFXAccount>)
Q_DECLARE_METATYPE(KvCImportOFXStatement::Transactions)

// Imports an OFX file into the open database: reads it through the installed OFX services,
// matches each account found to a database account by account number, lets the user choose in
// the import window which accounts to import, into which account (an existing one or a new one)
// and, for new ones, in which currency, then creates the new accounts and hands each chosen
// account's statement transactions to the online manager, which creates the entries later. An
// account the file lists without a statement is shown unticked and never imported.
//
// Target codes: 0 a new account, 1 the menu's separator, n ≥ 2 the database account n − 2 of
// the accounts in the database (the main account list, folders expanded depth-first).
//
// Main thread only. The open database and the window controller are not owned.
class KvCImportOFXManager : public QObject, public KvCImportManagerInterface {
 public:
  using GuiCtrlProvider = std::function<KvCImportOFXGuiCtrlProtocol*(KvCImportOFXManager*)>;

  // `initWithFileURL:`.
  explicit KvCImportOFXManager(const QUrl& file);
  ~KvCImportOFXManager() override;

  KvCOpenDatabaseManager* openDatabaseManager() const;
  void setOpenDatabaseManager(KvCOpenDatabaseManager* manager);
  const QUrl& ofxFileURL() const { return ofxFileURL_; }
  void setGuiCtrlProvider(GuiCtrlProvider provider) { guiCtrlProvider_ = std::move(provider); }

  void startImport() override { importOFXFile(); }
  // Reads the file and opens the settings sheet, or presents the reason and ends; without
  // file, open database or OFX services it ends at once without a message.
  void importOFXFile();
  // A change from the window (one key of the data dictionary's lists or "NumberFormat").
  void updateWithInformation(const QVariantMap& information);
  void acceptImportSettings();
  void cancelImportSettings();

  // ---- State (for the window's subsystem and the tests).
  QVariantMap dataDictionary() const;
  const QList<std::shared_ptr<KvCImportOFXAccount>>& currentOFXAccounts() const {
    return currentOFXAccounts_;
  }
  const QList<KvCDAccount*>& availableDatabaseAccounts() const {
    return availableDatabaseAccounts_;
  }
  const QList<bool>& checkArray() const { return checkArray_; }
  const QList<qint64>& targetAccounts() const { return targetAccounts_; }
  const QStringList& currenciesForAccounts() const { return currenciesForAccounts_; }
  const QList<bool>& currencySelectionArray() const { return currencySelectionArray_; }
  bool hasEnded() const { return ended_; }
  // The options under the online manager's keys.
  static QVariantMap importSettingsFromDictionary(const QVariantMap& options);

 private:
  QList<KvCDAccount*> allAvailableAccountsFromDatabase() const;
  void analyzeOFXMessage(const KvCImportOFXMessage& message);
  std::shared_ptr<KvCImportOFXStatement> statementOf(const KvCImportOFXAccount* account) const;
  bool isCreditCard(const KvCImportOFXAccount* account) const;
  void updateGui();
  void startImportingWithOptions(const QVariantMap& options);
  void presentErrorAndFinishImport(const KvErrorPtr& error);
  void finishImport();
  void tellCanceled();
  KvCImportOFXGuiCtrlProtocol* guiCtrl() const;
  void releaseGuiCtrl();

  QUrl ofxFileURL_;
  KvCImportDatabaseLink database_;
  GuiCtrlProvider guiCtrlProvider_;
  KvCImportOFXGuiCtrlProtocol* ofxImportGuiCtrl_ = nullptr;
  QPointer<QObject> guiCtrlObject_;
  bool guiCtrlIsObject_ = false;
  std::shared_ptr<KvCImportOFXMessage> currentMessage_;
  QList<std::shared_ptr<KvCImportOFXAccount>> currentOFXAccounts_;
  QList<KvCDAccount*> availableDatabaseAccounts_;
  QList<bool> checkArray_;
  QList<qint64> targetAccounts_;
  QStringList currenciesForAccounts_;
  QList<bool> currencySelectionArray_;
  QList<std::shared_ptr<KvCImportOFXStatement>> statementResponsesForAccounts_;
  QList<bool> creditCards_;
  qint64 numberFormat_ = 0;
  QString encoding_;
  QString format_;
  quint64 headerVersion_ = 0;
  quint64 ofxVersion_ = 0;
  bool ended_ = false;
};

#pragma once

#include <QtCore/QSet>
#include <QtCore/QString>

class KvCAccountsManager;
class KvCDAccount;
class KvCDAccountList;

// What the accounts manager tells the GUI controllers registered with it. The import
// callbacks are optional: their defaults do nothing. Main thread only.
class KvCAccountsGuiProtocol {
 public:
  virtual ~KvCAccountsGuiProtocol() = default;
  // An account or folder was added, deleted or moved.
  virtual void accountsListUpdated() = 0;
  // One attribute of an account ("balance", "title", …) changed.
  virtual void updateAccountKeyPath(KvCDAccount* account, const QString& keyPath) = 0;
  virtual void updateAccountListKeyPath(KvCDAccountList* list, const QString& keyPath) = 0;
  // Several folders changed ("amount" after balances were recomputed).
  virtual void updateAccountListsKeyPath(const QSet<KvCDAccountList*>& lists,
                                         const QString& keyPath) = 0;
  // The manager goes away; the controller drops its reference.
  virtual void accountsManagerWillDeallocate(KvCAccountsManager* manager) = 0;
  virtual void importStartsFor(KvCDAccount* /*account*/) {}
  virtual void importFinishedFor(KvCDAccount* /*account*/) {}
  virtual void progressUpdateForAccount(float /*progress*/, KvCDAccount* /*account*/) {}
};

#pragma once

#include "KvCImportQueue.h"
#include "KvImportSelectionGuiCtrl.h"

#include <QtCore/QList>
#include <QtCore/QVariant>

#include <functional>

class KvCDAccount;
class KvCOpenDatabaseManager;

// Asks for the target account of a CSV or MT940 file among the accounts of the open database
// (folders flattened in list order). The first account, or the preselected one, starts selected.
// Select hands the account and the context info to the completion (while `context` lives);
// Cancel ends the waiting import of the kind given, so that database's import queues go on. The
// open database is not owned and must outlive the sheet (its window owns it).
class KvImportAccountSelectionGuiCtrl : public KvImportSelectionGuiCtrl {
 public:
  using Completion = std::function<void(KvCDAccount* account, const QVariant& contextInfo)>;

  KvImportAccountSelectionGuiCtrl(KvCOpenDatabaseManager* manager, KvCImportQueue::Kind kind,
                                  const QObject* context, Completion completion,
                                  const QVariant& contextInfo = QVariant(),
                                  QObject* parent = nullptr);
  ~KvImportAccountSelectionGuiCtrl() override;

  const QList<KvCDAccount*>& accountsToShow() const { return accountsToShow_; }
  KvCDAccount* preselectedAccount() const { return preselectedAccount_; }
  // Selects its row; none when it is not listed; the first row for no account.
  void setPreselectedAccount(KvCDAccount* account);
  KvCImportQueue::Kind importKind() const { return kind_; }

 protected:
  int rowCount() const override { return int(accountsToShow_.size()); }
  void fillCell(KvImportSelectionCellView& cell, int row) const override;
  void deliverRow(int row) override;
  void canceled() override;

 private:
  QList<KvCDAccount*> currentAccounts() const;
  void selectInitialAccount();

  KvCOpenDatabaseManager* openDatabaseManager_;
  KvCImportQueue::Kind kind_;
  QPointer<const QObject> context_;
  Completion completion_;
  QVariant contextInfo_;
  QList<KvCDAccount*> accountsToShow_;
  KvCDAccount* preselectedAccount_ = nullptr;
};

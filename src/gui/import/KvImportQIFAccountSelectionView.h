#pragma once

#include "KvView.h"

#include <QtCore/QList>
#include <QtCore/QVariantMap>

class KvCDAccount;
class KvCImportQIFAccountObject;
class KvImportQIFGuiCtrl;
class KvLabel;
class KvPopUpButton;
class QTableWidget;

// The accounts a QIF file defines, one row each: import it or not, the database account its
// entries go to (or a new one), and the currency of a new one, choosable only for "create new".
// Every change sends the whole changed array to the importer; a row outside an array sends
// nothing. Account names come from the file and are shown as plain, elided text. Main thread
// only; the controller, the accounts and the file's records are not owned.
class KvImportQIFAccountSelectionView : public KvView {
 public:
  enum Column { ImportColumn, AccountNameColumn, TargetAccountColumn, CurrencyColumn };

  explicit KvImportQIFAccountSelectionView(const QRectF& frame = QRectF(),
                                           QWidget* parent = nullptr);
  ~KvImportQIFAccountSelectionView() override;

  KvImportQIFGuiCtrl* guiCtrl() const { return guiCtrl_; }
  void setGuiCtrl(KvImportQIFGuiCtrl* ctrl) { guiCtrl_ = ctrl; }

  void updateGuiWithSettings(const QVariantMap& settings);
  void createTableColumns();
  qsizetype numberOfRows() const { return fileAccounts_.size(); }

  void updateCheckedAccountsArrayAtRow(qsizetype row);
  // `item`: the target menu's position (0 create new, 1 separator, 2 + i the i-th account).
  void updateTargetAccountsForAccountAtRow(qsizetype row, qint64 item);
  // `item`: the position in the currency menu.
  void updateAccountCurrenciesForAccountAtRow(qsizetype row, qint64 item);
  // "AccountsMapping", "AccountsToImportArray", "AccountsCurrenciesMapping", each when there.
  QVariantMap importSettings() const;

  QTableWidget* tableView() const { return table_; }
  KvPopUpButton* targetPopUp(int row) const;
  KvPopUpButton* currencyPopUp(int row) const;
  bool isRowChecked(int row) const;
  QString accountNameAt(int row) const;

  void setFrame(const QRectF& frame) override;
  void layoutSubviews() override;
  std::optional<double> neededHeight() const override;
  std::optional<double> neededHeightForWidth(double width) const override;

 private:
  void fillRow(int row);

  KvImportQIFGuiCtrl* guiCtrl_ = nullptr;
  KvLabel* accountsToImportDescLabel_ = nullptr;
  QTableWidget* table_ = nullptr;
  QList<KvCDAccount*> availableAccounts_;
  QList<KvCImportQIFAccountObject*> fileAccounts_;
  QList<bool> checkedAccountsArray_;
  QList<qint64> targetAccounts_;
  QList<qint64> currenciesArray_;
  QList<bool> currencySelectionEnabledArray_;
  bool hasTargets_ = false;
  bool filling_ = false;
};

#pragma once

#include "KvView.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <memory>

class KvCDAccount;
class KvCImportOFXAccount;
class KvImportOFXGuiCtrl;
class KvLabel;
class KvPopUpButton;
class QTableWidget;

// The bank and credit-card accounts of an OFX file, one row each: import it or not, its number
// and kind, the database account its entries go to (or a new one) and the currency of a new
// one, choosable only while the target is "create new". Every edit sends the whole changed
// array to the importer through the sheet controller; an edit outside an array sends nothing.
// The importer answers a target or currency change with the complete data, which rebuilds the
// rows. The selected row's entries are shown by the account data view. Account numbers come
// from the file and are shown as plain, elided text. Main thread only; the controller, the
// accounts and the file's records are not owned.
class KvImportOFXAccountsView : public KvView {
 public:
  enum Column {
    ImportColumn,
    AccountNumberColumn,
    TypeColumn,
    TargetAccountColumn,
    CurrencyColumn
  };

  explicit KvImportOFXAccountsView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvImportOFXAccountsView() override;

  KvImportOFXGuiCtrl* guiCtrl() const { return guiCtrl_; }
  void setGuiCtrl(KvImportOFXGuiCtrl* ctrl) { guiCtrl_ = ctrl; }

  // Takes "AccountsFound", "AccountsInDatabase", "AccountsToImportCheckArray",
  // "AccountsToImportToAccountsArray", "AccountsCurrencyArray" and
  // "AccountsCurrencySelectionAvailableArray", each when present, then builds the rows again
  // (keeping the selected rows). An empty dictionary changes nothing.
  void updateGuiWithInformation(const QVariantMap& information);
  void updateTableViewColumnHeader();
  qsizetype numberOfRows() const { return ofxAccounts_.size(); }

  // The edits of a row, as the table's cells make them.
  void toggleImportAtRow(qsizetype row);
  // `item`: the position in the target menu (0 create new, 1 separator, 2 + i the i-th account).
  void changeTargetAtRow(qsizetype row, qint64 item);
  // `item`: the position in the currency menu.
  void changeCurrencyAtRow(qsizetype row, qint64 item);

  // The localised kind of the file's account in `row` (bank account or credit card).
  QString accountTypeAt(qsizetype row) const;
  QString accountNumberAt(qsizetype row) const;
  bool isRowChecked(qsizetype row) const;
  // The table's selected row (the current one when several are selected), or -1.
  qsizetype selectedRow() const;
  void selectRow(qsizetype row);

  KvLabel* accountsInfoLabel() const;
  QTableWidget* accountsTableView() const;
  KvPopUpButton* targetPopUp(int row) const;
  KvPopUpButton* currencyPopUp(int row) const;

  void setFrame(const QRectF& frame) override;
  void setFrameSize(const QSizeF& size) override;
  void layoutSubviews() override;
  std::optional<double> neededHeight() const override;
  std::optional<double> neededHeightForWidth(double width) const override;

 private:
  void fillRow(int row);
  void reportSelection();

  KvImportOFXGuiCtrl* guiCtrl_ = nullptr;
  QPointer<KvLabel> accountsInfoLabel_;
  QPointer<QTableWidget> accountsTableView_;
  QList<std::shared_ptr<KvCImportOFXAccount>> ofxAccounts_;
  QList<KvCDAccount*> accountsInDatabase_;
  QList<bool> checkArray_;
  QList<qint64> targetsArray_;
  QStringList currencyArray_;
  QList<bool> currencySelectionAvailableArray_;
  bool filling_ = false;
};

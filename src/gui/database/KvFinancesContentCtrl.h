#pragma once

#include <QtCore/QList>

class KvContentControllerProtocol;
class KvSmartCardReader;
class QObject;
class QWidget;

namespace kvp {
class ManagedObject;
}

// A controller the finances section shows in its content pane: the content-controller contract
// (through contentController()) plus the feeding and command calls the section makes. Each kind
// answers only its own calls; the defaults do nothing and answer "unavailable". Main thread only.
class KvFinancesContentCtrl {
 public:
  enum class Kind {
    TransactionList,        // fed with setAccounts
    AccountOrdersStock,     // the bank's orders on hand, fed with setAccounts
    Stock,                  // the depot pane: setStocks, showStockSettings
    Budget,                 // setBudgetsAndBurrentBudgetList, showBudgetSettings
    AccountSettings,        // setCurrentAccount; isPrintAvailable, printAction
    AccountFolderSettings,  // setCurrentAccountList
    EmptyFolder,            // placeholder of a folder without accounts: setRepresentetElement
    SmartCardDetail,        // the details of a chip-card reader: setReader
    NoSelection             // placeholder while nothing is selected (no feeding call)
  };

  virtual ~KvFinancesContentCtrl() = default;

  virtual Kind kind() const = 0;
  // The same object as a content controller (not owned by the caller).
  virtual KvContentControllerProtocol* contentController() = 0;
  // The view the controller shows; null before it is loaded.
  virtual QWidget* contentView() = 0;

  // ---- Feeding (elements not owned).
  virtual void setAccounts(const QList<kvp::ManagedObject*>& /*accounts*/) {}
  virtual void setStocks(const QList<kvp::ManagedObject*>& /*stocks*/) {}
  virtual void showStockSettings(QObject* /*sender*/) {}
  virtual void setBudgetsAndBurrentBudgetList(const QList<kvp::ManagedObject*>& /*budgets*/,
                                              kvp::ManagedObject* /*budgetList*/) {}
  // Opens the budget settings at the pane's own settings button.
  virtual void showBudgetSettings() {}
  virtual void setCurrentAccount(kvp::ManagedObject* /*account*/) {}
  virtual void setCurrentAccountList(kvp::ManagedObject* /*accountList*/) {}
  virtual void setRepresentetElement(kvp::ManagedObject* /*element*/) {}
  virtual void setReader(KvSmartCardReader* /*reader*/) {}
  // Puts the focus in the shown element's name field, its text selected: what the user types
  // after making an element names it.
  virtual void focusNameField() {}
  // Whether the pane shows the settings of its element in a popover of its own (a budget's, a
  // stock's): opening them once more would close them.
  virtual bool elementSettingsPopoverShown() const { return false; }

  // ---- Commands of the transaction list and the account settings pane.
  virtual void selectEntriesFromArray(const QList<kvp::ManagedObject*>& /*entries*/) {}
  virtual QList<kvp::ManagedObject*> selectedEntries() const { return {}; }
  virtual void searchButtonAction(QObject* /*sender*/) {}
  virtual bool isInReconcilingMode() const { return false; }
  virtual bool isPrintAvailable() const { return false; }
  virtual void printAction(QObject* /*sender*/) {}
  virtual bool isCSVExportAvailable() const { return false; }
  virtual void exportCSVFile(QObject* /*sender*/) {}
};

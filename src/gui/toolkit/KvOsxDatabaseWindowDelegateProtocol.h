/*
 * Splits a database window's menu work into commands that act and questions that say whether a
 * command may be offered. Most questions pair with one command, as isSaveAvailable does with save;
 * a caller asks first and then performs, so the answer should reflect the controller's state at
 * that moment. The methods that open a section have no question of their own.
 */
#pragma once

class QObject;

// The controller of a database window: performs its menu commands and answers which of them
// are available. Every command receives the sender (the menu action).
class KvOsxDatabaseWindowDelegateProtocol {
 public:
  // Virtual, so deleting an implementation through this type runs its own destructor.
  virtual ~KvOsxDatabaseWindowDelegateProtocol() = default;
  virtual bool isSearchAvailable() = 0;
  virtual void search(QObject* sender) = 0;
  virtual bool isSaveAvailable() = 0;
  virtual void save(QObject* sender) = 0;
  virtual bool isPrintAvailable() = 0;
  virtual void kavaroPrint(QObject* sender) = 0;
  virtual void openOverviewGui(QObject* sender) = 0;
  virtual void openAccountGui(QObject* sender) = 0;
  virtual void openContactsGui(QObject* sender) = 0;
  virtual void openDatabaseSettingsGui(QObject* sender) = 0;
  virtual bool isDuplicateAvailable() = 0;
  virtual void kavaroDuplicate(QObject* sender) = 0;
  virtual void openCategoriesGui(QObject* sender) = 0;
  virtual void openAnalysesGui(QObject* sender) = 0;
  // Describes a state of the controller rather than the availability of one command.
  virtual bool isInDBSetupMode() = 0;
  virtual bool isCSVImportAvailable() = 0;
  virtual void importCSVFile(QObject* sender) = 0;
  virtual bool isOFXImportAvailable() = 0;
  virtual void importOFXFile(QObject* sender) = 0;
  virtual bool isQIFImportAvailable() = 0;
  virtual void importQIFFile(QObject* sender) = 0;
  virtual bool isMT940ImportAvailable() = 0;
  virtual void importMT940File(QObject* sender) = 0;
  virtual bool isCategoryFileImportAvailable() = 0;
  virtual void importCategoryFile(QObject* sender) = 0;
  virtual bool isCSVExportAvailable() = 0;
  virtual void exportCSVFile(QObject* sender) = 0;
};

#pragma once

#include "KvCImportDatabaseLink.h"
#include "KvCImportManagerInterface.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class KvCDAccount;
class KvCDEntry;
class KvCImportCSVDataInterpreter;
class KvCImportCSVDataSource;
class KvCImportCSVEntryObject;
class KvCImportCSVGuiCtrlProtocol;
class KvCOpenDatabaseManager;
class KvCTransactionsManager;

// Runs the import of one CSV file into one account of an open database: loads the file,
// restores the account's last CSV settings (or finds the date column and number format),
// follows the import window, and on accept stores the settings and imports the marked valid
// rows on a thread of its own. The thread prepares temporary entries and hands them to the
// main thread in batches of 100, waiting while they are created inside one batch-import mode
// of the transactions manager; progress goes to the window without waiting. At the end it
// shows the last imported transaction and tells the open database, which releases it.
//
// Settings ("AutoAssingCategory", "FormateWords", "RemoveSpaces", "MarkImportedEntries",
// "InvertAmount" booleans; "NumberFormat", "DateFormat" numbers; "CustomDateString" text;
// "CharacterEncoding" an encoding object; "ColumnSelections" list of codes) are kept with the
// account under the source "csv".
//
// Lives on the main thread; every public call comes there. Not copyable. The account and the
// open database are not owned; the window controller is not owned.
class KvCImportCSVManager : public QObject, public KvCImportManagerInterface {
 public:
  // The window controller of a manager; by default the open database's window is asked.
  using GuiCtrlProvider = std::function<KvCImportCSVGuiCtrlProtocol*(KvCImportCSVManager*)>;
  static constexpr quint64 kNumberFormatNotSet = 0x7fffffffffffffffULL;
  static constexpr qsizetype kBatchSize = 100;

  KvCImportCSVManager(const QUrl& file, KvCDAccount* account);
  // Cancels a running import thread and waits for it (its batch mode is ended); tells a held
  // window controller `removeCSVImportManager`.
  ~KvCImportCSVManager() override;

  // Not owned; the open database outlives its importers (it owns them).
  void setOpenDatabaseManager(KvCOpenDatabaseManager* manager);
  KvCOpenDatabaseManager* openDatabaseManager() const;
  void setGuiCtrlProvider(GuiCtrlProvider provider) { guiCtrlProvider_ = std::move(provider); }

  // KvCImportManagerInterface: importCSVFile.
  void startImport() override { importCSVFile(); }
  void importCSVFile();
  // Imports without window with a predefined column layout; nothing for an unknown scheme, a
  // missing file or a file with another number of columns (then the import counts as
  // cancelled).
  void importCSVFileWithScheme(qint64 scheme);

  // ---- From the window.
  bool checkEntryAtIndex(qint64 row);
  bool isValidRowAtIndex(qint64 row) const;
  bool isRowCheckedAtIndex(qint64 row) const;
  void rowsMarkedForImportWithinRangeChangedToState(qint64 location, qint64 length, bool state);
  void rowsMarkedForImportAtIndexesChangedToState(const QList<qint64>& indexes, bool state);
  void encodingChanged(const std::shared_ptr<class KvCImportEncodingObject>& encoding);
  void dateFormatChangedWithCustomFormat(quint64 tag, const QString& pattern);
  void numberFormatChanged(quint64 code);
  void columnDidChangeSelection();
  void separatorCharChanged(QChar separator);
  void cancelImportSettings();
  void acceptImportSettings();

  // ---- For the data source.
  KvCImportCSVDataInterpreter* interpreter() const { return csvImportInterpreter_.get(); }
  bool hasCustomSeparatorChar() const { return customSeparatorCharGiven_; }
  QString userEnteredSeparatorCharAsString() const;
  void scanForDateColumn();
  bool dateInColumn(qint64 column) const;
  void updateErrorAndWarnings();
  void prepareForUpdatingGUI(bool update);

  // ---- Internal steps (public for the window's subsystem and the tests).
  bool restoreImportDefinitions();
  void updateAccountImportSettings();
  void storeImportDefinitions();
  void updateAccountImportSettingsDictionaryWithDictionary(const QVariantMap& settings);
  QString getDateFormat() const;
  void setDateFormat(quint64 tag) { dateFormat_ = tag; }
  void checkValidRows();
  QVariantMap warningsAndErrorInfo() const;
  QVariantMap settingsForGui() const;
  void updateColumnSelectionsAtIndexAndValue(qint64 column, qint64 code);
  void updateColumnSelectionFromArray(const std::optional<QList<qint64>>& codes);
  quint64 checkForCorrectNumberFormat();
  void importWithSettings(const QVariantMap& settings);
  static QVariantMap progressDictionaryWithMaxEntriesCurrentImportedEntriesProgressValue(
      qint64 maximum, qint64 count, double value);

  // ---- State.
  KvCImportCSVDataSource* csvImportDatasource() const { return csvImportDatasource_.get(); }
  KvCDAccount* accountForImport() const { return accountForImport_; }
  quint64 dateFormat() const { return dateFormat_; }
  const QString& customDateFormat() const { return customDateFormat_; }
  quint64 numberFormat() const { return numberFormat_; }
  const std::optional<QVariantMap>& accountImportSettings() const { return accountImportSettings_; }
  const QList<KvCDEntry*>& entriesImported() const { return entriesImported_; }
  double progressValue() const { return progressValue_; }
  bool allEntriesImported() const { return allEntriesImported_; }
  bool isImportRunning() const { return currentRun_ != nullptr; }
  // The sizes of the batches created so far, in order.
  const QList<qsizetype>& createdBatchSizes() const { return createdBatchSizes_; }

 private:
  // The currency of the account imported into, for the amounts the interpreter reads.
  void amountCurrencyToInterpreter();
  struct ImportRun;

  KvCTransactionsManager* transactionsManager() const;
  KvCImportCSVGuiCtrlProtocol* guiCtrl() const;
  void releaseGuiCtrl();
  void tellCanceled();
  void finishImport();
  void setNumberFormatForInterpreterFromSettings(const QVariantMap& settings);
  void importDataWithSettings(const std::shared_ptr<ImportRun>& run);
  void importEntriesFromDummyObjects(
      const std::shared_ptr<ImportRun>& run,
      const std::vector<std::unique_ptr<KvCImportCSVEntryObject>>& batch);
  void importThreadDidEnd(const std::shared_ptr<ImportRun>& run);
  void endBatchOf(ImportRun& run);
  void postProgress(const QVariantMap& info);

  QUrl csvFileURL_;
  KvCDAccount* accountForImport_;
  KvCImportDatabaseLink database_;
  std::unique_ptr<KvCImportCSVDataInterpreter> csvImportInterpreter_;
  std::unique_ptr<KvCImportCSVDataSource> csvImportDatasource_;
  KvCImportCSVGuiCtrlProtocol* csvImportGuiCtrl_ = nullptr;
  QPointer<QObject> csvImportGuiCtrlObject_;
  bool csvImportGuiCtrlIsObject_ = false;
  GuiCtrlProvider guiCtrlProvider_;
  quint64 dateFormat_ = 0;
  QString customDateFormat_;
  quint64 numberFormat_ = kNumberFormatNotSet;
  // Whether the user chose the number format in the sheet: it is then no longer detected.
  bool numberFormatChosen_ = false;
  QChar customColumnSeparator_;
  bool customSeparatorCharGiven_ = false;
  std::optional<QVariantMap> accountImportSettings_;
  QList<KvCDEntry*> entriesImported_;
  double progressValue_ = 0;
  bool allEntriesImported_ = false;
  std::shared_ptr<ImportRun> currentRun_;
  // Runs cancelled by a newer import whose thread has not yet ended.
  QList<std::shared_ptr<ImportRun>> staleRuns_;
  QList<qsizetype> createdBatchSizes_;
};

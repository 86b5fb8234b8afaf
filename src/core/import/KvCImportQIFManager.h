#pragma once

#include "KvCAmountCharacters.h"

#include "KvCImportEncodingObject.h"
#include "KvCImportDatabaseLink.h"
#include "KvCImportManagerInterface.h"
#include "KvCImportUnreadRecords.h"

#include "Decimal.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMutex>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class KvCAccountsManager;
class KvCCategoryManager;
class KvCDAccount;
class KvCDBasisEntry;
class KvCDCategory;
class KvCDEntry;
class KvCImportCSVDataInterpreter;
class KvCImportQIFAccountObject;
class KvCImportQIFCategoryObject;
class KvCImportQIFEntryObject;
class KvCImportQIFGuiCtrlProtocol;
class KvCImportQIFSplitEntryObject;
class KvCOpenDatabaseManager;
class KvCTransactionsManager;
class QThread;

// Imports one QIF file into an open database.
//
// Reading (main thread, at the start and after every format or encoding change): the encoding
// is chosen among those in which the file is text with "!type" in its first 500 characters;
// the lines become temporary records (accounts, a category tree, entries with splits), and
// the date and number formats are taken from the last accepted QIF import or detected.
//
// Settings: the file's accounts are mapped to the database's accounts by title (any case),
// all ticked, new ones in the locale's currency; the window shows them and reports each
// change. Acceptance stores the formats under the user default "LastQIFImportSettings",
// counts "import_qif_file" and starts a thread of its own that runs three phases —
// categories, accounts, entries — handing every database look-up and change to the main
// thread and waiting for it, inside one batch import of the transactions manager. Every
// record is tested for a duplicate (import identifier, account, day, amount) before the first
// entry is created. The end is told to the open database as `importEnded(QIF, this)`, or
// `importCanceled(QIF)` when the user cancels, the file is missing or no window comes.
//
// Date-format codes: 0 "M/d/y", 5 "ddMMyyyy", 6 "d/M/y", 7 "d/M''y" and 8 "M/d''y" (read by
// hand, two-digit years below 51 are 20xx), 9 "MMddyyyy", 10 "MM-dd-yyyy", any other "d.M.y".
// Number-format codes: 1 "," and ".", 2 "," and " ", 3 "." and "'", 4 "," and "'", any other
// "." and ",". Amounts are plain numbers, never arithmetic.
//
// Lives on the main thread; public calls come there, except the phase operations that the
// import thread runs. Not copyable. The open database is not owned, nor the window.
class KvCImportQIFManager : public QObject, public KvCImportManagerInterface {
 public:
  using GuiCtrlProvider = std::function<KvCImportQIFGuiCtrlProtocol*(KvCImportQIFManager*)>;
  static constexpr int kDateSamples = 50;
  static const QString kLastSettingsKey;  // "LastQIFImportSettings"

  explicit KvCImportQIFManager(const QUrl& file);
  // Waits for a running import thread (delivering its hand-overs meanwhile).
  ~KvCImportQIFManager() override;

  void setOpenDatabaseManager(KvCOpenDatabaseManager* manager);
  KvCOpenDatabaseManager* openDatabaseManager() const;
  // The window controller; by default the open database's window is asked.
  void setGuiCtrlProvider(GuiCtrlProvider provider) { guiCtrlProvider_ = std::move(provider); }

  // KvCImportManagerInterface: importQIFFile.
  void startImport() override { importQIFFile(); }
  void importQIFFile();

  // ---- From the window.
  void updateImportSettingsFromGUI(const QVariantMap& settings);
  void acceptImportSettings();
  void cancelImportSettings();

  // ---- Reading.
  void testFileForAvailableEncodings(const QUrl& file);
  // Rebuilds the records from the file in the current encoding, then the date format.
  void readDataFromFile();
  // The line loop over a decoded text (records rebuilt; the date format untouched).
  void readDataFromText(const QString& text);
  quint64 checkForCorrectNumberFormat() const;
  std::optional<QString> mostliklyDecimalSeperatorFromData() const;
  std::optional<QString> mostliklyDecimalGroupFromDataWithPossibleDecimalSeperator(
      const std::optional<QString>& decimalSeparator) const;
  void findDateFormatInArrayWithStrings(const QStringList& dates);
  KvCImportQIFAccountObject* getAccountForName(const QString& name) const;
  KvCImportQIFCategoryObject* getCategoryForName(const QString& path) const;
  static KvCImportQIFCategoryObject* getCategoryWithNameInArray(
      const QString& name, const QList<KvCImportQIFCategoryObject*>& list);
  // Puts a record's path into the tree (the record itself is kept only as a statement).
  void insertCategoryWithSubcategoryStringToArray(const KvCImportQIFCategoryObject& record);
  static QString killUselessChars(const QString& text);
  static QString killUselessAmountChars(const QString& text);

  static QString datePatternForFormat(quint64 code);
  static std::pair<QString, QString> separatorsForNumberFormat(quint64 code);
  // A date text read with a date-format code; none when it is no date. Main thread, or the
  // import thread while the main thread waits.
  std::optional<QDateTime> dateFromString(const QString& text, quint64 code) const;
  // An amount text read with a number-format code ("" is 0, a leading "+" is dropped), its
  // currency words read against `landing`, the currency of the account it lands in.
  std::optional<kvp::Decimal> amountFromString(
      const QString& text, quint64 code,
      const KvCAmountCharacters::LandingCurrency& landing = {}) const;
  // Why amountFromString refuses `text`: it names another currency than `landing`, or it cannot
  // be read.
  QString unreadableAmountReason(const QString& text,
                                 const KvCAmountCharacters::LandingCurrency& landing) const;

  // ---- The import (phases on the import thread; public for the tests and the benchmark).
  void createCategoryObjectsFromTemporaryCategoryObjects();
  void createAccountObjectsFromTemporaryAccountObjects();
  void createEntryObjectsFromTemporaryEntryObjects();
  static QVariantMap progressDictionaryWithMaxEntriesCurrentImportedEntriesProgressValueSubTitle(
      qint64 maximum, qint64 count, double value, const QString& subtitle);
  QVariantMap importDataDictionaryForEntry(const KvCImportQIFEntryObject& entry) const;
  static QVariantMap importDataDictionaryForSplitEntry(const KvCImportQIFSplitEntryObject& split);
  // The texts of the four targets (remittee, title, comment, check number) of a record after
  // the field assignments.
  std::array<QString, 4> targetTextsForEntry(const KvCImportQIFEntryObject& entry) const;

  // ---- State.
  const KvCImportEncodingList& encodingObjects() const { return encodingObjects_; }
  const std::shared_ptr<KvCImportEncodingObject>& currentEncoding() const {
    return currentEncoding_;
  }
  quint64 currentDateFormat() const { return currentDateFormat_; }
  quint64 currentNumberFormat() const { return currentNumberFormat_; }
  bool dateFormatChangedByUser() const { return dateFormatChangedByUser_; }
  const std::vector<std::unique_ptr<KvCImportQIFAccountObject>>& temporaryCreatedAccounts() const {
    return accounts_;
  }
  const QList<KvCImportQIFCategoryObject*>& temporaryCreatedCategories() const {
    return topCategories_;
  }
  const std::vector<std::unique_ptr<KvCImportQIFEntryObject>>& temporaryCreatedEntries() const {
    return entries_;
  }
  const QStringList& datesTestArray() const { return datesTestArray_; }
  const QList<KvCDAccount*>& availableDatabaseAccounts() const {
    return availableDatabaseAccounts_;
  }
  const std::optional<QList<qint64>>& fileAccountsToRealAccountsMapping() const { return mapping_; }
  const QList<bool>& checkArray() const { return checkArray_; }
  const QList<qint64>& accountsCurrenciesArray() const { return currencies_; }
  const QList<bool>& currencySelectionEnabledArray() const { return currencySelectionEnabled_; }
  const QList<qint64>& advancedAssignmentsArray() const { return advancedAssignments_; }
  KvCDAccount* accountForImport() const { return accountForImport_; }
  QList<KvCDBasisEntry*> entriesForAutoCatAssignment() const;
  double progressValue() const { return progressValue_; }
  bool isImportRunning() const { return importThread_ != nullptr; }
  // All settings as the window is sent them.
  QVariantMap settingsForGui() const;
  void setSettingsForImport(const QVariantMap& settings) { settingsForImport_ = settings; }

 private:
  struct Readers;

  KvCAccountsManager* accountsManager() const;
  KvCTransactionsManager* transactionsManager() const;
  KvCCategoryManager* categoryManager() const;
  KvCImportQIFGuiCtrlProtocol* guiCtrl() const;
  void releaseGuiCtrl();
  void tellCanceled();
  void finishImport();
  void loadQIFFile();
  void initializeSettingsAndShowGui();
  void autoMapAccountsInFileToAvailableAccounts();
  // The ISO numeric code a file account's currency starts with for `mapping` (0 new, 2 + i the
  // i-th available account): the mapped account's currency, else the database's main currency,
  // else the locale's; 0 when none is known.
  qint64 currencyNumberForMapping(qint64 mapping) const;
  void extendAccountListsToFileAccounts();
  void updateGuiCtrl();
  void unloadNeededArray();
  void processLine(QStringView line);
  void readNewTypeFromLine(QStringView line);
  void readCategoryContentFromLine(QStringView line);
  void readAccountContentFromLine(QStringView line);
  void readEntryContentFromLine(QStringView line);
  void endCreatingForCurrentType();
  void endCreatingAccount();
  void endCreatingCategory();
  KvCImportQIFCategoryObject* categoryForLineValue(const QString& path);
  KvCImportQIFCategoryObject* newCategory(const QString& name);

  // The import.
  void startImportingWithSettings(const QVariantMap& settings);
  void importDataWithSettings();
  void importThreadDidEnd(QThread* thread);
  // Runs `work` on the main thread and waits for it (directly when called there).
  void onMainThread(const std::function<void()>& work);
  void beginPhase(qint64 total, const QString& subtitle, bool resetBar);
  void objectDone();
  void postProgress(const QVariantMap& info);
  void createAndImportCategory(KvCImportQIFCategoryObject* category);
  void createSubcatsFromArrayInRealCat(const QList<KvCImportQIFCategoryObject*>& list,
                                       KvCDCategory* parent);
  void createAndImportAccount(KvCImportQIFAccountObject* account, qsizetype index);
  bool isDuplicate(const KvCImportQIFEntryObject& entry, KvCDAccount* target) const;
  void createAndImportEntry(KvCImportQIFEntryObject* entry);
  // True when `entry`, listed in `account`, is the other account's listing of a transfer this
  // import already made from `other`; that transfer is then taken and fits no further listing.
  bool takeOtherSideOfCreatedTransfer(const KvCImportQIFEntryObject& entry, KvCDAccount* account,
                                      KvCDAccount* other);

  QUrl qifFileURL_;
  KvCImportDatabaseLink database_;
  GuiCtrlProvider guiCtrlProvider_;
  KvCImportQIFGuiCtrlProtocol* guiCtrl_ = nullptr;
  QPointer<QObject> guiCtrlObject_;
  bool guiCtrlIsObject_ = false;

  // Reader.
  KvCImportEncodingList encodingObjects_;
  std::shared_ptr<KvCImportEncodingObject> currentEncoding_;
  quint64 currentDateFormat_ = 0;
  quint64 currentNumberFormat_ = 0;
  bool dateFormatChangedByUser_ = false;
  std::vector<std::unique_ptr<KvCImportQIFAccountObject>> accounts_;
  std::vector<std::unique_ptr<KvCImportQIFCategoryObject>> categoryStore_;
  QList<KvCImportQIFCategoryObject*> topCategories_;
  QHash<QString, KvCImportQIFCategoryObject*> pathCache_;
  std::vector<std::unique_ptr<KvCImportQIFEntryObject>> entries_;
  std::unique_ptr<KvCImportQIFAccountObject> currentAccountObject_;
  std::unique_ptr<KvCImportQIFCategoryObject> currentCategoryObject_;
  std::unique_ptr<KvCImportQIFEntryObject> currentEntryObject_;
  std::unique_ptr<KvCImportQIFSplitEntryObject> currentSplitEntryObject_;
  int lastType_ = -1;
  qsizetype currentLine_ = 0;  // the file line being read, from 1
  // The records the entry phase could not read; told at the import's end.
  KvCImportUnreadRecords unreadRecords_;
  bool inAutoSwitchBlock_ = false;
  KvCImportQIFAccountObject* lastAccount_ = nullptr;
  QStringList datesTestArray_;
  std::unique_ptr<Readers> readers_;

  // Controller.
  QList<KvCDAccount*> availableDatabaseAccounts_;
  bool accountListsMade_ = false;
  std::optional<QList<qint64>> mapping_;
  QList<bool> checkArray_;
  QList<qint64> currencies_;
  QList<bool> currencySelectionEnabled_;
  QList<qint64> advancedAssignments_{0, 1, 2, 3};
  KvCDAccount* accountForImport_ = nullptr;
  QVariantMap settingsForImport_;
  std::unique_ptr<QThread> importThread_;
  // Set while the importer is destroyed: a run's end then tells nothing.
  bool tearingDown_ = false;
  double progressValue_ = 0;
  qint64 countOfObjectsToImport_ = 0;
  qint64 countOfObjectsImported_ = 0;
  qint64 lastProgressMs_ = 0;
  qsizetype accountImportIndex_ = 0;
  mutable QMutex lock_;
  QList<KvCDBasisEntry*> entriesForAutoCatAssignment_;
  QList<KvCDBasisEntry*> realCreatedTransferEntries_;
  // realCreatedTransferEntries_ by account and the amount the other side's listing has negated
  // (the listing of a transfer in the other account looks its counterpart up here).
  QMultiHash<QPair<const KvCDAccount*, QString>, KvCDBasisEntry*>
      createdTransfersByAccountAndAmount_;
  void rememberCreatedTransfer(KvCDBasisEntry* object);
};

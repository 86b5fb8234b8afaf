#pragma once

#include "KvCImportDatabaseLink.h"
#include "KvCImportManagerInterface.h"
#include "KvCMT940FileReader.h"
#include "KvError.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>

#include <functional>
#include <memory>

class KvCDAccount;
class KvCDBasisEntry;
class KvCDEntry;
class KvCImportMT940GuiCtrlProtocol;
class KvCMT940DataObject;
class KvCOpenDatabaseManager;
class KvCTransactionsManager;

// Runs the import of one MT940 file into one account of an open database: reads the file into
// statement lines (through the installed KvCMT940FileReader), shows them in the import window,
// follows the user's mapping of texts to entry attributes, and on accept stores the settings
// with the account (source "mt940") and creates one entry per new line. A thread of its own cuts
// the lines into batches of at most 13 and waits while each batch is created on the main thread
// inside one batch-import mode of the transactions manager; progress goes to the window without
// waiting. At the end it tells the open database, which releases it.
//
// Settings: "auto_categories_mt940_import" (default YES), "capitalize_strings_mt940_import"
// (NO), "filter_double_entries_mt940_import" (YES), "mark_entries_mt940_import" (NO) booleans;
// "read86FieldAsOneField"; "mappingKeys" (texts) with "mappingNumbers" (codes: 0 ignore,
// 2 title, 3 transfer text, 4 comment, 5 check number).
//
// Lives on the main thread; every public call comes there. Not copyable. The account, the open
// database and the window controller are not owned.
class KvCImportMT940Manager : public QObject, public KvCImportManagerInterface {
 public:
  using Records = QList<std::shared_ptr<KvCMT940DataObject>>;
  using GuiCtrlProvider = std::function<KvCImportMT940GuiCtrlProtocol*(KvCImportMT940Manager*)>;
  static constexpr qsizetype kBatchSize = 13;
  enum MappingCode : quint64 {
    Ignore = 0,
    Title = 2,
    TransferText = 3,
    Comment = 4,
    CheckNumber = 5
  };

  // `initWithMT940FileURL:targetAccount:openDatabaseManager:`: one-field reading, the whole
  // text mapped to the title.
  KvCImportMT940Manager(const QUrl& file, KvCDAccount* account, KvCOpenDatabaseManager* manager);
  // Cancels a running import thread and waits for it (its batch mode is ended).
  ~KvCImportMT940Manager() override;

  KvCOpenDatabaseManager* openDatabaseManager() const;
  void setOpenDatabaseManager(KvCOpenDatabaseManager* manager);
  // The window controller of an importer; by default the open database's window is asked.
  void setGuiCtrlProvider(GuiCtrlProvider provider) { guiCtrlProvider_ = std::move(provider); }

  // KvCImportManagerInterface: importMT940File; when that cannot start, the import counts as
  // cancelled so the open database goes on with its queue.
  void startImport() override;
  // False, and nothing happens, without file address, account or open database; otherwise
  // reads the file with the account's stored settings and shows the window.
  bool importMT940File();

  const Records& dataObjects() const { return dataObjects_; }
  const QUrl& fileURL() const { return fileURL_; }
  KvCDAccount* targetAccount() const { return targetAccount_; }
  // The reason the last reading found no lines, when the file could not be read or the reader
  // refused it (it was also presented).
  const KvErrorPtr& lastReadError() const { return lastReadError_; }

  // ---- From the window.
  bool read86FieldAsOneField() const { return read86FieldAsOneField_; }
  // A new mode reads the file again and refreshes the window; the same mode changes nothing.
  void setRead86FieldAsOneField(bool oneField);
  quint64 currentAllMappingTag() const { return currentAllMappingTag_; }
  void setCurrentAllMappingTag(quint64 code);
  // The code a sub-field key (separator and two digits, "?20") starts with where the account
  // has no stored mapping, as a statement reads: purpose lines (20-29, 60-63) to the title,
  // the partner's name (32, 33) to the transfer text, everything else ignored.
  static quint64 defaultMappingTagForKey(const QString& key);
  void updateSettingsFromGui();
  void acceptImportSettings();
  void cancelImportSettings();

  // ---- Internal steps (public for the window's subsystem and the tests).
  void loadMT940FileFirstTime(bool firstTime);
  void restoreImportSettingsFromTargetAccount();
  void updateUI();
  void startImportProcessWithSettings();
  static QVariantMap importDataDictFromMT940DataObject(const KvCMT940DataObject& record);

  // ---- State.
  const QVariantMap& accountImportSettings() const { return accountImportSettings_; }
  double progressValue() const { return progressValue_; }
  bool isImportRunning() const { return currentRun_ != nullptr; }
  // The sizes of the batches run so far, in order.
  const QList<qsizetype>& batchSizes() const { return batchSizes_; }

 private:
  struct ImportRun;

  KvCTransactionsManager* transactionsManager() const;
  KvCImportMT940GuiCtrlProtocol* guiCtrl() const;
  void releaseGuiCtrl();
  void tellCanceled();
  void finishImport();
  void presentError(const KvErrorPtr& error);
  void importMT940DataWithSettings(const std::shared_ptr<ImportRun>& run);
  // A batch with the import data of each line, and its archive made on the import thread.
  struct Batch;
  void createEntriesFromMT940ObjectsWithAttributesDict(const std::shared_ptr<ImportRun>& run,
                                                       const Batch& batch);
  // The identifiers among `records`' that entries or splits of the account imported from MT940
  // files before this import carry.
  QSet<QString> identifiersImportedBefore(const QSet<QString>& wanted) const;
  static QSet<QString> identifiersOf(const Records& records);
  void importThreadDidEnd(const std::shared_ptr<ImportRun>& run);
  void endBatchOf(ImportRun& run);
  void postProgress(const QVariantMap& info);

  QUrl fileURL_;
  // The statement lines of the last read that could not be read; told at the import's end.
  KvCMT940FileReader::UnreadLines unreadLines_;
  KvCDAccount* targetAccount_;
  KvCImportDatabaseLink database_;
  GuiCtrlProvider guiCtrlProvider_;
  KvCImportMT940GuiCtrlProtocol* mt940ImportGuiCtrl_ = nullptr;
  QPointer<QObject> guiCtrlObject_;
  bool guiCtrlIsObject_ = false;
  bool guiAsked_ = false;
  Records dataObjects_;
  KvErrorPtr lastReadError_;
  bool read86FieldAsOneField_ = true;
  // Whether the account's stored settings carry a mapping; without one a file whose :86: fields
  // are structured starts split into sub-fields (`startsSplit_`).
  bool hasStoredMapping_ = false;
  bool startsSplit_ = false;
  quint64 currentAllMappingTag_ = Title;
  QVariantMap accountImportSettings_;
  QSet<const KvCDBasisEntry*> importedEntries_;
  double progressValue_ = 0;
  std::shared_ptr<ImportRun> currentRun_;
  // Runs replaced by a newer import whose thread has not yet ended.
  QList<std::shared_ptr<ImportRun>> staleRuns_;
  QList<qsizetype> batchSizes_;
};

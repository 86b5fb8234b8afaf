/*
 * Imports an MT940 bank statement file into one account. The file is read into records, a window
 * lets the user choose options and which sub-field goes to which text, and accepting starts an
 * import thread. That thread prepares the records in batches, while the entries are created on the
 * manager's own thread through queued calls. Each start has its own ImportRun, shared by both
 * threads; a newer start or the destructor cancels the older run. The end call closes the batch
 * mode, shows what was left out and tells the database.
 */
#include "KvCImportMT940Manager.h"

#include "KvCAccountsManager.h"
#include "KvCCategoryManager.h"
#include "KvCDAccount.h"
#include "KvCDBasisEntry.h"
#include "KvCDDayBalance.h"
#include "KvCDSplitEntry.h"
#include "KvCDEntry.h"
#include "KvCImportAccountSettings.h"
#include "KvCImportAhead.h"
#include "KvCImportCSVEntryObject.h"
#include "KvCImportHandOver.h"
#include "KvCImportMT940GuiCtrlProtocol.h"
#include "KvCImportQueue.h"
#include "KvCImportUnreadRecords.h"
#include "KvCLedgerServicesInterface.h"
#include "KvCMT940DataObject.h"
#include "KvCMT940FileReader.h"
#include "KvCOpenDatabaseGuiCtrlProtocol.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "KvHelper.h"
#include "ReadOnlyFile.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QFile>
#include <QtCore/QThread>

#include <algorithm>
#include <atomic>
#include <utility>

// One import thread: its settings and lines, its cancel flag and whether its batch mode is
// still open.
struct KvCImportMT940Manager::ImportRun {
  QVariantMap settings;
  Records records;
  std::unique_ptr<QThread> thread;
  // Set on the manager's thread and read on the import thread too, hence atomic. Cancelling is
  // cooperative: the thread looks at it between batches, and a batch already queued looks at it
  // before it creates entries.
  std::atomic<bool> cancelled{false};
  bool batchOpen = false;
  // The identifiers of lines imported before (made at the first batch); none while unknown.
  std::optional<QSet<QString>> importedBefore;
  // The identifiers of the file's lines, made by the import thread before its first batch.
  std::optional<QSet<QString>> wanted;
  // The lines imported, and those left out as imported before (main thread), for the end's
  // message.
  qsizetype imported = 0;
  qsizetype alreadyThere = 0;
};

// One slice of a run's records with what was prepared for them. The four lists run in parallel:
// index i is the same line in each, and an incomplete record keeps its place with empty values.
struct KvCImportMT940Manager::Batch {
  Records records;
  QStringList identifiers;
  QList<QVariantMap> data;
  QList<QByteArray> archives;
};

namespace {

const QString kMt940Source = QStringLiteral("mt940");
const QString kMt940DataSource = QStringLiteral("mt940_file_transaction");
const QString kMt940AutoCategories = QStringLiteral("auto_categories_mt940_import");
const QString kMt940Capitalize = QStringLiteral("capitalize_strings_mt940_import");
const QString kMt940FilterDoubles = QStringLiteral("filter_double_entries_mt940_import");
const QString kMt940Mark = QStringLiteral("mark_entries_mt940_import");
const QString kMt940OneField = QStringLiteral("read86FieldAsOneField");
const QString kMt940MappingKeys = QStringLiteral("mappingKeys");
const QString kMt940MappingNumbers = QStringLiteral("mappingNumbers");
const QString kMt940MarkAsNew = QStringLiteral("markAsNew");
const QStringList kMt940Options{kMt940AutoCategories, kMt940Capitalize, kMt940FilterDoubles,
                                kMt940Mark};

// A stored false differs from a missing key: only the missing one takes the fallback.
bool mt940Option(const QVariantMap& settings, const QString& key, bool fallback) {
  return settings.contains(key) ? settings.value(key).toBool() : fallback;
}

}  // namespace

KvCImportMT940Manager::KvCImportMT940Manager(const QUrl& file, KvCDAccount* account,
                                             KvCOpenDatabaseManager* manager)
    : fileURL_(file), targetAccount_(account) {
  setOpenDatabaseManager(manager);
}

KvCImportMT940Manager::~KvCImportMT940Manager() {
  // The running import ends as a replaced one does: its end delivered while waiting closes only
  // its batch mode, and tells nothing to a window or database that may be gone.
  if (currentRun_) staleRuns_.append(std::exchange(currentRun_, nullptr));
  // A copy, because an end call delivered in the loop below removes its run from staleRuns_. The
  // copy also keeps each run, and so its thread, alive until the wait is over.
  const QList<std::shared_ptr<ImportRun>> runs = staleRuns_;
  for (const auto& run : runs) run->cancelled = true;
  for (const auto& run : runs) {
    // The thread may wait for a batch on this thread: deliver those while waiting for it.
    while (run->thread && !run->thread->wait(QDeadlineTimer(5)))
      QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    // Does nothing if the run's end call was delivered above; otherwise the batch mode is closed
    // here, as that call will no longer arrive.
    endBatchOf(*run);
  }
  if (KvCImportMT940GuiCtrlProtocol* gui = guiCtrl()) gui->removeMT940ImportManager();
}

void KvCImportMT940Manager::setOpenDatabaseManager(KvCOpenDatabaseManager* manager) {
  database_.set(manager);
}

KvCOpenDatabaseManager* KvCImportMT940Manager::openDatabaseManager() const {
  return database_.manager();
}

KvCTransactionsManager* KvCImportMT940Manager::transactionsManager() const {
  return database_.transactionsManager();
}

// A null guard alone has two meanings, a destroyed window or a controller that was never a
// QObject. The flag tells them apart.
KvCImportMT940GuiCtrlProtocol* KvCImportMT940Manager::guiCtrl() const {
  // A window controller that is a QObject may go away before us.
  if (guiCtrlIsObject_ && guiCtrlObject_.isNull()) return nullptr;
  return mt940ImportGuiCtrl_;
}

void KvCImportMT940Manager::releaseGuiCtrl() {
  mt940ImportGuiCtrl_ = nullptr;
  guiCtrlObject_.clear();
  guiCtrlIsObject_ = false;
}

void KvCImportMT940Manager::tellCanceled() {
  database_.tellCanceledLater(this, KvCImportQueue::MT940);
}

void KvCImportMT940Manager::finishImport() {
  database_.tellEndedLater(this, this, KvCImportQueue::MT940);
}

// A null error is accepted and ignored, so callers can pass on a result unchecked. The error is
// logged even when there is no database left to show it.
void KvCImportMT940Manager::presentError(const KvErrorPtr& error) {
  if (!error) return;
  KvError::addErrorToLogger(error);
  if (KvCOpenDatabaseManager* database = openDatabaseManager()) database->presentError(error);
}

void KvCImportMT940Manager::startImport() {
  if (!importMT940File()) tellCanceled();
}

// False only when the file address, the account or the database is missing. A file that can't be
// read still gives true: its error is shown, and the window opens without records.
bool KvCImportMT940Manager::importMT940File() {
  if (fileURL_.isEmpty() || !targetAccount_ || !openDatabaseManager()) return false;
  loadMT940FileFirstTime(true);
  return true;
}

// Takes the known options and the mapping from the account and settles the reading mode. A mapping
// whose first key is "all" means one field, other keys mean split fields. It runs twice at the
// start: before the first read, to learn whether a mapping is stored, and again once the window
// exists, when startsSplit_ is known.
void KvCImportMT940Manager::restoreImportSettingsFromTargetAccount() {
  const std::optional<QVariantMap> stored =
      KvCImportAccountSettings::importSettingsForFileSource(targetAccount_, kMt940Source);
  QVariantMap settings;
  bool oneField = true;
  if (stored) {
    for (const QString& key : kMt940Options)
      if (stored->contains(key)) settings.insert(key, stored->value(key));
    const QVariant keys = stored->value(kMt940MappingKeys);
    const QVariant numbers = stored->value(kMt940MappingNumbers);
    const QStringList keyList = keys.toStringList();
    // Keys and codes are matched by position, so lists of unequal length are dropped as a pair and
    // the import counts as having no stored mapping.
    if (keys.isValid() && numbers.isValid() && keyList.size() == numbers.toList().size()) {
      settings.insert(kMt940MappingKeys, keyList);
      settings.insert(kMt940MappingNumbers, numbers.toList());
    }
    hasStoredMapping_ = settings.contains(kMt940MappingKeys) && !keyList.isEmpty();
    oneField = !hasStoredMapping_ || keyList.first() == QStringLiteral("all");
  } else {
    hasStoredMapping_ = false;
  }
  // Stored settings win; without them the file's own structure decides (see the first read).
  if (!hasStoredMapping_) oneField = !startsSplit_;
  accountImportSettings_ = settings;
  read86FieldAsOneField_ = oneField;
}

// Accepts a key of one sign and two digits. "?20" gives 20 and so Title, "?32" gives TransferText,
// "?10" gives Ignore; "120" is ignored because it starts with a digit.
quint64 KvCImportMT940Manager::defaultMappingTagForKey(const QString& key) {
  if (key.size() != 3 || key[0].isLetterOrNumber() || key[0].isSpace() || !key[1].isDigit() ||
      !key[2].isDigit())
    return Ignore;
  const int code = key.mid(1).toInt();
  if ((code >= 20 && code <= 29) || (code >= 60 && code <= 63)) return Title;
  if (code == 32 || code == 33) return TransferText;
  return Ignore;
}

// Reads the file anew and brings the window up to date. `firstTime` also restores the stored
// settings and may pick the reading mode; later reads must pass false, or the mode the user just
// chose would be overwritten.
void KvCImportMT940Manager::loadMT940FileFirstTime(bool firstTime) {
  if (firstTime) restoreImportSettingsFromTargetAccount();
  dataObjects_.clear();
  unreadLines_.clear();
  lastReadError_.reset();
  QFile file;
  KvErrorPtr error;
  if (!kvp::openReadOnly(file, fileURL_.toLocalFile())) {
    error = KvError::errorWithTitleDescription(
        QStringLiteral("The file could not be read."),
        QStringLiteral("%1: %2").arg(fileURL_.toLocalFile(), file.errorString()));
  } else {
    const QByteArray data = file.readAll();
    const auto reader = KvCMT940FileReader::installed();
    auto readRecords = [&](bool oneField, KvErrorPtr* to) {
      // The file may be read twice in one call; without this the lines reported by a discarded
      // trial would stay in the list.
      unreadLines_.clear();
      return reader->recordsFromMT940Data(data, oneField, to, &unreadLines_);
    };
    std::optional<Records> records;
    if (firstTime && !hasStoredMapping_) {
      // Without a stored mapping, a file whose :86: fields carry sub-fields a statement
      // reads (purpose, partner) starts split, each sub-field where it belongs.
      KvErrorPtr splitError;
      records = readRecords(false, &splitError);
      startsSplit_ = records && std::any_of(records->cbegin(), records->cend(), [](const auto& r) {
                       if (!r || !r->strings_dict()) return false;
                       const auto& texts = *r->strings_dict();
                       return std::any_of(texts.keyBegin(), texts.keyEnd(), [](const QString& k) {
                         return defaultMappingTagForKey(k) != Ignore;
                       });
                     });
      read86FieldAsOneField_ = !startsSplit_;
      // The trial's error counts only if its records are kept. Otherwise the read below reports
      // its own, and the user doesn't see one for a mode that isn't used.
      if (startsSplit_)
        error = splitError;
      else
        records.reset();
    }
    // Reached without records when a mapping is stored, on later reads, and when the split trial
    // was dropped.
    if (!records) records = readRecords(read86FieldAsOneField_, &error);
    if (records) dataObjects_ = *records;
  }
  if (error) {
    lastReadError_ = error;
    presentError(error);
  }
  if (KvCImportMT940GuiCtrlProtocol* gui = guiCtrl()) {
    // The window must rebuild its key list first, since the mapping is then taken from it. On the
    // first read there is no window yet, and updateUI makes up for it.
    gui->dataObjectsChanged();
    updateSettingsFromGui();
  }
  updateUI();
}

// Asks for the window on the first call and afterwards only refreshes it. Once the window is
// released, further calls do nothing, as it is never asked for again.
void KvCImportMT940Manager::updateUI() {
  if (!openDatabaseManager()) return;
  if (!guiAsked_) {
    // Set before asking, so a call back into this method while the window is being made doesn't
    // ask for a second one.
    guiAsked_ = true;
    KvCImportMT940GuiCtrlProtocol* gui = nullptr;
    if (guiCtrlProvider_) {
      gui = guiCtrlProvider_(this);
    } else if (KvCOpenDatabaseGuiCtrlProtocol* window =
                   openDatabaseManager()->openDatabaseGuiCtrl()) {
      gui = dynamic_cast<KvCImportMT940GuiCtrlProtocol*>(
          window->importMT940GuiCtrlForMT940Manager(this));
    }
    if (!gui) {
      // No window to choose in: the import counts as cancelled, so the queue goes on.
      tellCanceled();
      return;
    }
    mt940ImportGuiCtrl_ = gui;
    guiCtrlObject_ = dynamic_cast<QObject*>(gui);
    guiCtrlIsObject_ = guiCtrlObject_ != nullptr;
    gui->showMT940ImportGuiSettings();
    restoreImportSettingsFromTargetAccount();
    // The window learns the lines read before it existed.
    gui->dataObjectsChanged();
  }
  if (KvCImportMT940GuiCtrlProtocol* gui = guiCtrl()) {
    // Works on a copy: the "all" mapping shown here does not reach accountImportSettings_ until
    // updateSettingsFromGui runs.
    QVariantMap settings = accountImportSettings_;
    settings.insert(kMt940OneField, read86FieldAsOneField_);
    if (read86FieldAsOneField_) {
      settings.insert(kMt940MappingKeys, QStringList{QStringLiteral("all")});
      settings.insert(kMt940MappingNumbers, QVariantList{currentAllMappingTag_});
    }
    gui->updateGUIWithSettings(settings);
  }
}

void KvCImportMT940Manager::setRead86FieldAsOneField(bool oneField) {
  if (oneField == read86FieldAsOneField_) return;
  // The new mode has to be in place before the window is told and the file reread, because both
  // the read and the settings gathered after it go by this member.
  read86FieldAsOneField_ = oneField;
  if (KvCImportMT940GuiCtrlProtocol* gui = guiCtrl()) gui->split86FieldModusChanged();
  loadMT940FileFirstTime(false);
}

void KvCImportMT940Manager::setCurrentAllMappingTag(quint64 code) {
  currentAllMappingTag_ = code;
  updateUI();
}

// Builds the settings from nothing, so an option the window doesn't give is absent and takes its
// fallback at import. In split mode without a window there is no mapping either, and the entries
// then get no texts.
void KvCImportMT940Manager::updateSettingsFromGui() {
  KvCImportMT940GuiCtrlProtocol* gui = guiCtrl();
  QVariantMap settings;
  if (gui) {
    const QVariantMap options = gui->importSettings();
    for (const QString& key : kMt940Options)
      if (options.contains(key)) settings.insert(key, options.value(key));
  }
  settings.insert(kMt940OneField, read86FieldAsOneField_);
  if (read86FieldAsOneField_) {
    settings.insert(kMt940MappingKeys, QStringList{QStringLiteral("all")});
    settings.insert(kMt940MappingNumbers, QVariantList{currentAllMappingTag_});
  } else if (gui) {
    if (const std::optional<QStringList> keys = gui->mappingKeys())
      settings.insert(kMt940MappingKeys, *keys);
    if (const std::optional<QVariantList> numbers = gui->mappingNumbers())
      settings.insert(kMt940MappingNumbers, *numbers);
  }
  accountImportSettings_ = settings;
}

void KvCImportMT940Manager::cancelImportSettings() {
  if (KvCImportMT940GuiCtrlProtocol* gui = guiCtrl()) gui->dismissMT940ImportGuiSettings();
  releaseGuiCtrl();
  tellCanceled();
}

void KvCImportMT940Manager::acceptImportSettings() {
  if (KvCImportMT940GuiCtrlProtocol* gui = guiCtrl()) gui->dismissMT940ImportGuiSettings();
  // Comes after the dismissal, so a window controller must still answer for its options and
  // mapping once it has been dismissed. The window is released only at the import's end, since the
  // progress display uses it too.
  updateSettingsFromGui();
  if (openDatabaseManager())
    if (auto* accounts =
            dynamic_cast<KvCAccountsManager*>(openDatabaseManager()->accountsManager()))
      if (accounts->services())
        accounts->services()->incrementCounterForStatsKey(QStringLiteral("import_mt940_file"));
  startImportProcessWithSettings();
}

// Called on the import thread. The queued call moves the change of progressValue_ and the use of
// the window to the manager's thread.
void KvCImportMT940Manager::postProgress(const QVariantMap& info) {
  QMetaObject::invokeMethod(
      this,
      [this, info] {
        if (info.contains(QStringLiteral("BarValue")))
          progressValue_ = info.value(QStringLiteral("BarValue")).toDouble();
        if (KvCImportMT940GuiCtrlProtocol* gui = guiCtrl()) gui->updateProgressWithInfo(info);
      },
      Qt::QueuedConnection);
}

// Starts a run with the current settings. The database is told before anything else, so that it
// can save its committed state before the batch mode opens and entries appear.
void KvCImportMT940Manager::startImportProcessWithSettings() {
  database_.startsWriting(KvCImportQueue::MT940);
  progressValue_ = 0;
  if (KvCImportMT940GuiCtrlProtocol* gui = guiCtrl()) gui->showImportProgress();
  if (currentRun_) {
    // The older thread stops before its next batch; its end closes its own batch mode.
    currentRun_->cancelled = true;
    staleRuns_.append(currentRun_);
  }
  auto run = std::make_shared<ImportRun>();
  if (KvCTransactionsManager* manager = transactionsManager()) {
    manager->beginBatchImport();
    // Remembers that this run opened the batch mode, so it is closed once for this run, whichever
    // of the end call and the destructor comes first.
    run->batchOpen = true;
  }
  run->settings = accountImportSettings_;
  // An account without day balances is being filled for the first time, and its entries are not
  // flagged as new. This is settled before the run adds entries of its own, and put into the run's
  // copy only, so it isn't stored with the account's settings.
  run->settings.insert(kMt940MarkAsNew,
                       targetAccount_ && !targetAccount_->day_balances().isEmpty());
  // The run keeps its own list, so rereading the file while the thread works doesn't change what
  // it imports.
  run->records = dataObjects_;
  currentRun_ = run;
  if (targetAccount_)
    KvCImportAccountSettings::setImportSettingsForFileSource(targetAccount_, accountImportSettings_,
                                                             kMt940Source);
  run->thread.reset(QThread::create([this, run] { importMT940DataWithSettings(run); }));
  run->thread->start();
}

// Runs on the import thread and creates no entries itself. It waits for the helpers to finish a
// slice, packs it into a Batch, hands that to the manager's thread and posts the end call, also
// when the run was cancelled, since that call closes the batch mode.
void KvCImportMT940Manager::importMT940DataWithSettings(const std::shared_ptr<ImportRun>& run) {
  const Records& records = run->records;
  const qsizetype total = records.size();
  // Each line's identifier, import data and archive are made on helper threads ahead of the
  // batches, and batches are handed over without waiting: the manager's thread creates entries
  // while the next batch is made ready. Archiving is about half the work of an entry.
  const auto lines = static_cast<size_t>(total);
  // Sized in full beforehand: the helpers fill separate ranges by index, so the vectors must not
  // grow while they work.
  std::vector<QString> identifiers(lines);
  std::vector<QVariantMap> data(lines);
  std::vector<QByteArray> archives(lines);
  // Declared after the three vectors and so destroyed before them, because its work refers to
  // them.
  KvCImportAhead ahead(total, [&](qsizetype begin, qsizetype end) {
    for (qsizetype i = begin; i < end; ++i) {
      const std::shared_ptr<KvCMT940DataObject>& record = records[i];
      // An incomplete record leaves its slots empty instead of being removed, which keeps the
      // indexes in step with the records.
      if (!record || !record->isComplete()) continue;
      identifiers[size_t(i)] =
          KvCImportCSVEntryObject::importIdentifierForDateAmount(record->date(), record->amount());
      data[size_t(i)] = importDataDictFromMT940DataObject(*record);
      archives[size_t(i)] =
          KvCDBasisEntry::importDataArchiveForDataSource(data[size_t(i)], kMt940DataSource);
    }
  });
  // Read by the manager's thread from the first batch on.
  if (mt940Option(run->settings, kMt940FilterDoubles, true)) run->wanted = identifiersOf(records);
  // A few batches queued, so the manager's thread finds the next one waiting.
  KvCImportHandOver handOver(4);
  // Each tag is the index after a batch's last line, which is the number of lines dealt with. With
  // 200 lines and a tag of 50 the bar goes to 0.25. An empty file has no tags, so nothing is
  // divided by zero.
  auto progress = [this, total, &run](const std::deque<qint64>& ends) {
    if (run->cancelled) return;
    for (const qint64 done : ends)
      postProgress({{QStringLiteral("MaxEntries"), total},
                    {QStringLiteral("EntriesImported"), done},
                    {QStringLiteral("BarValue"), double(done) / double(total)}});
  };
  for (qsizetype start = 0; start < total && !run->cancelled; start += kBatchSize) {
    auto batch = std::make_shared<Batch>();
    batch->records = records.mid(start, kBatchSize);
    const qsizetype end = start + batch->records.size();
    ahead.waitFor(end);
    for (qsizetype i = start; i < end; ++i) {
      batch->identifiers.append(std::move(identifiers[size_t(i)]));
      batch->data.append(std::move(data[size_t(i)]));
      batch->archives.append(std::move(archives[size_t(i)]));
    }
    progress(handOver.finished());
    // Waiting for the helpers can take a while, so the flag is read again before more work is
    // queued.
    if (run->cancelled) break;
    handOver.handOver(
        this, [this, run, batch] { createEntriesFromMT940ObjectsWithAttributesDict(run, *batch); },
        end);
  }
  // All batches have run or been dropped after this, so the counts in the run are final when the
  // end call reads them.
  progress(handOver.wait());
  QMetaObject::invokeMethod(
      this, [this, run] { importThreadDidEnd(run); }, Qt::QueuedConnection);
}

// Collects what the account is searched for. The empty identifier is taken out, or entries without
// one could count as matches.
QSet<QString> KvCImportMT940Manager::identifiersOf(const Records& records) {
  QSet<QString> identifiers;
  identifiers.reserve(records.size());
  for (const auto& record : records)
    if (record && record->isComplete())
      identifiers.insert(
          KvCImportCSVEntryObject::importIdentifierForDateAmount(record->date(), record->amount()));
  identifiers.remove(QString());
  return identifiers;
}

QSet<QString> KvCImportMT940Manager::identifiersImportedBefore(const QSet<QString>& wanted) const {
  // One walk over the account's entries and splits instead of a fetch per line: a fetch
  // compares every entry created so far in memory, which made a long file quadratic.
  QSet<QString> found;
  if (!targetAccount_ || wanted.isEmpty()) return found;
  auto test = [&](const KvCDBasisEntry* entry) {
    // Entries this manager created and still keeps in importedEntries_ don't count as imported
    // before.
    if (!entry || entry->isDeleted() || importedEntries_.contains(entry)) return;
    const QString identifier = entry->import_data_identifier();
    if (identifier.isEmpty() || !wanted.contains(identifier) || found.contains(identifier)) return;
    // An equal identifier is not enough: the entry must also hold import data of an MT940 file.
    // This costlier look-up comes last, after the plain comparisons have ruled out most of the
    // work.
    const std::optional<QVariantMap> data =
        entry->importDataDictionaryForDataSource(kMt940DataSource);
    if (data && !data->isEmpty()) found.insert(identifier);
  };
  for (const KvCDDayBalance* day : targetAccount_->day_balances()) {
    if (!day || day->isDeleted()) continue;
    for (const KvCDEntry* entry : day->entries()) {
      test(entry);
      // Splits are tested on their own, whether or not their entry matched.
      if (entry)
        for (const KvCDSplitEntry* split : entry->splits()) test(split);
    }
  }
  return found;
}

// Runs on the manager's thread, once per batch. It skips lines imported before, creates an entry
// for each other complete record, fills its texts by the mapping and attaches the prepared import
// data. Categories follow when the whole batch is done.
void KvCImportMT940Manager::createEntriesFromMT940ObjectsWithAttributesDict(
    const std::shared_ptr<ImportRun>& run, const Batch& batch) {
  // Batches of a cancelled or replaced run may still be queued. They return here without creating
  // entries, yet count as done, so the import thread isn't kept waiting.
  if (run->cancelled || run != currentRun_) return;
  KvCTransactionsManager* manager = transactionsManager();
  if (!manager || !targetAccount_) return;
  const QVariantMap& settings = run->settings;
  const bool autoCategories = mt940Option(settings, kMt940AutoCategories, true);
  const bool capitalize = mt940Option(settings, kMt940Capitalize, false);
  const bool filter = mt940Option(settings, kMt940FilterDoubles, true);
  const bool colour = mt940Option(settings, kMt940Mark, false);
  const bool markAsNew = settings.value(kMt940MarkAsNew).toBool();
  const QStringList keys = settings.value(kMt940MappingKeys).toStringList();
  const QVariantList numbers = settings.value(kMt940MappingNumbers).toList();
  const bool mapping = settings.contains(kMt940MappingKeys) &&
                       settings.contains(kMt940MappingNumbers) && keys.size() == numbers.size();
  QList<KvCDBasisEntry*> created;
  for (qsizetype line = 0; line < batch.records.size(); ++line) {
    const std::shared_ptr<KvCMT940DataObject>& record = batch.records[line];
    if (!record || !record->isComplete()) continue;
    // Tested and stored with the same identifier, so a line imported before is found again.
    const QString& identifier = batch.identifiers[line];
    if (filter) {
      // Made once, before the run creates its first entry. Two lines of the file with the same
      // date and amount are therefore both imported, while on a later import of the same file both
      // are left out.
      if (!run->importedBefore)
        run->importedBefore =
            identifiersImportedBefore(run->wanted ? *run->wanted : identifiersOf(run->records));
      if (run->importedBefore->contains(identifier)) {
        ++run->alreadyThere;
        continue;
      }
    }
    KvCDEntry* entry = manager->addNewTransactionWithDateAmountToAccount(
        *record->date(), *record->amount(), targetAccount_);
    if (!entry) continue;
    ++run->imported;
    created.append(entry);
    importedEntries_.insert(entry);
    entry->setImport_data_identifier(identifier);
    if (markAsNew) manager->setFlagNewImportToForTransaction(true, entry);
    if (colour) manager->setFlagColorToForTransaction(1, entry);
    if (mapping && record->strings_dict()) {
      QString title, transfer, comment, check;
      auto add = [](QString& to, const QString& text, bool spaced) {
        if (spaced && !to.isEmpty()) to += u' ';
        to += text;
      };
      // Texts are joined in the order of the mapping keys. With "?20" and "?21" as Title and "?32"
      // as TransferText, the texts "RENT", "MAY" and "SMITH" give the title "RENT MAY" and the
      // transfer text "SMITH".
      for (qsizetype i = 0; i < keys.size(); ++i) {
        const auto text = record->strings_dict()->constFind(keys[i]);
        if (text == record->strings_dict()->cend()) continue;
        switch (numbers[i].toULongLong()) {
          case Title:
            add(title, *text, true);
            break;
          case TransferText:
            add(transfer, *text, true);
            break;
          case Comment:
            add(comment, *text, true);
            break;
          case CheckNumber:
            // Parts of a check number are joined without a space: "12" and "34" become "1234". It
            // is also stored as it stands, without capitalizing.
            add(check, *text, false);
            break;
          // Ignore and codes unknown here drop the text from the entry; it still remains in the
          // attached import data.
          default:
            break;
        }
      }
      auto formatted = [capitalize](const QString& text) {
        return capitalize ? KvHelper::helper()->capitalizedStringKillUselessSpaces(text, true)
                          : text;
      };
      if (!title.isEmpty()) manager->setTitleForTransaction(formatted(title), entry);
      if (!transfer.isEmpty()) manager->changeTransferTextForEntry(formatted(transfer), entry);
      if (!comment.isEmpty()) manager->changeCommentForTransaction(formatted(comment), entry);
      if (!check.isEmpty()) manager->changeCheckNumberForTransaction(check, entry);
    }
    entry->setImportDataArchiveForDataSource(batch.archives.value(line), batch.data.value(line),
                                             kMt940DataSource);
  }
  batchSizes_.append(batch.records.size());
  // One call for the batch, after its entries have their texts. A failure is only logged, and the
  // import goes on.
  if (autoCategories && !created.isEmpty())
    if (auto* categories =
            dynamic_cast<KvCCategoryManager*>(openDatabaseManager()->categoryManager())) {
      KvErrorPtr error;
      if (!categories->autoCategoryForTransactionsError(created, &error) && error)
        KvError::addErrorToLogger(error);
    }
}

// Called on helper threads, so it must read nothing but the record. Missing parts leave their key
// out.
QVariantMap KvCImportMT940Manager::importDataDictFromMT940DataObject(
    const KvCMT940DataObject& record) {
  QVariantMap data;
  if (record.date() && record.date()->isValid())
    data.insert(QStringLiteral("date"),
                record.date()->toUTC().date().toString(QStringLiteral("yyyyMMdd")));
  if (record.amount()) data.insert(QStringLiteral("amount"), QVariant::fromValue(*record.amount()));
  if (record.strings_dict()) {
    QVariantMap strings;
    for (auto it = record.strings_dict()->cbegin(); it != record.strings_dict()->cend(); ++it)
      strings.insert(it.key(), it.value());
    data.insert(QStringLiteral("strings"), strings);
  }
  return data;
}

void KvCImportMT940Manager::endBatchOf(ImportRun& run) {
  if (!run.batchOpen) return;
  // Cleared before the call, which makes a second call for the same run do nothing.
  run.batchOpen = false;
  if (KvCTransactionsManager* manager = transactionsManager()) manager->endBatchImport();
}

// The last step of a run, on the manager's thread. Only the current run goes on to close the
// progress display, report and tell the database.
void KvCImportMT940Manager::importThreadDidEnd(const std::shared_ptr<ImportRun>& run) {
  // The thread posts this call just before its function returns, so it may still be running; a
  // QThread must have finished before it is destroyed.
  if (run->thread) run->thread->wait();
  endBatchOf(*run);
  if (run != currentRun_) {
    // A run replaced by a newer import: only its batch mode is closed.
    staleRuns_.removeAll(run);
    return;
  }
  currentRun_.reset();
  if (KvCImportMT940GuiCtrlProtocol* gui = guiCtrl()) gui->dismissImportProgress();
  // From here on these entries count as imported before, should this manager import again.
  importedEntries_.clear();
  releaseGuiCtrl();
  KvCImportUnreadRecords unread;
  unread.setOthers(run->imported, run->alreadyThere);
  for (const KvCMT940FileReader::UnreadLine& line : unreadLines_)
    unread.add(KvCImportUnreadRecords::recordAtLine(line.booking, line.line),
               KvCImportUnreadRecords::noDateOrAmount());
  presentError(unread.warning());
  // Comes last, because the database releases the importer once told; the call is queued, so this
  // method still returns first.
  finishImport();
}

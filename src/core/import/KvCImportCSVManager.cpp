/*
 * Runs the import of a CSV file from loading it to the finished transactions, either with a
 * settings window or with a ready scheme. The window's changes come in through the "Changed"
 * methods, which set the state and call checkValidRows to configure the interpreter, validate the
 * rows and refresh the window. Accepting the settings leads to importWithSettings, which opens
 * batch mode and starts an import thread; that thread reads and sorts the rows and hands batches
 * back to the main thread, where the entries are created. The end of the thread is posted as well,
 * and importThreadDidEnd closes the batch mode, stores the settings and reports. A newer import
 * cancels the running one, whose run is kept as stale until its thread has ended.
 */
#include "KvCImportCSVManager.h"

#include "KvCImportAhead.h"
#include "KvCImportHandOver.h"

#include "KvCAccountsManager.h"
#include "KvCCategoryManager.h"
#include "KvCCurrencyManager.h"
#include "KvCDAccount.h"
#include "KvCDEntry.h"
#include "KvCImportAccountSettings.h"
#include "KvCImportCSVDataInterpreter.h"
#include "KvCImportCSVDataSource.h"
#include "KvCImportCSVEntryObject.h"
#include "KvCImportCSVGuiCtrlProtocol.h"
#include "KvCImportCSVScheme.h"
#include "KvCImportEncodingObject.h"
#include "KvCImportQueue.h"
#include "KvCImportUnreadRecords.h"
#include "KvCLedgerServicesInterface.h"
#include "KvCOpenDatabaseGuiCtrlProtocol.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"

#include "KeyedArchivable.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>

#include <algorithm>
#include <atomic>
#include <utility>

// One import thread: its settings, its cancel flag and whether its batch mode is still open.
struct KvCImportCSVManager::ImportRun {
  // A copy of its own, so the import thread reads settings that a later import does not change.
  QVariantMap settings;
  std::unique_ptr<QThread> thread;
  // Atomic because the main thread sets it while the import thread reads it between rows and
  // batches.
  std::atomic<bool> cancelled{false};
  // Written by the import thread at its end and read on the main thread after waiting for that
  // thread.
  bool allImported = false;
  // Makes closing the batch mode a one-time step, whichever of the destructor and the posted end
  // comes first.
  bool batchOpen = false;
  // The rows checked for import that could not be read; told at the end.
  KvCImportUnreadRecords unread;
};

namespace {

// Stored as booleans; the import thread looks them up by exactly these spellings, so a key changed
// here must change there too.
const QStringList kSwitches{QStringLiteral("AutoAssingCategory"), QStringLiteral("FormateWords"),
                            QStringLiteral("RemoveSpaces"), QStringLiteral("MarkImportedEntries"),
                            QStringLiteral("InvertAmount")};

// A missing or unsuitable value converts to an empty list, which the callers take as no selection.
QList<qint64> codesFromVariant(const QVariant& value) {
  QList<qint64> codes;
  for (const QVariant& code : value.toList()) codes.append(code.toLongLong());
  return codes;
}

QVariantList variantFromCodes(const QList<qint64>& codes) {
  QVariantList list;
  for (const qint64 code : codes) list.append(code);
  return list;
}

}  // namespace

// Keeps file and account and makes the interpreter; the file is first read by importCSVFile or
// importCSVFileWithScheme.
KvCImportCSVManager::KvCImportCSVManager(const QUrl& file, KvCDAccount* account)
    : csvFileURL_(file),
      accountForImport_(account),
      csvImportInterpreter_(std::make_unique<KvCImportCSVDataInterpreter>()) {}

KvCImportCSVManager::~KvCImportCSVManager() {
  // The running import ends as a replaced one does: its end delivered while waiting closes only
  // its batch mode, and shows nothing in a window that may be gone.
  if (currentRun_) staleRuns_.append(std::exchange(currentRun_, nullptr));
  // Iterated as a copy, since an end delivered in the loop below removes its run from staleRuns_.
  const QList<std::shared_ptr<ImportRun>> runs = staleRuns_;
  // Told to stop together, before waiting for the first, so that the waits overlap.
  for (const auto& run : runs) run->cancelled = true;
  for (const auto& run : runs) {
    // The thread may wait for a call on this thread: deliver those while waiting for it.
    while (run->thread && !run->thread->wait(QDeadlineTimer(5)))
      QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    // Does nothing if the posted end was delivered during the wait; otherwise the batch mode is
    // closed here.
    endBatchOf(*run);
  }
  if (KvCImportCSVGuiCtrlProtocol* gui = guiCtrl()) gui->removeCSVImportManager();
  releaseGuiCtrl();
}

void KvCImportCSVManager::setOpenDatabaseManager(KvCOpenDatabaseManager* manager) {
  database_.set(manager);
}

KvCOpenDatabaseManager* KvCImportCSVManager::openDatabaseManager() const {
  return database_.manager();
}

KvCTransactionsManager* KvCImportCSVManager::transactionsManager() const {
  return database_.transactionsManager();
}

KvCImportCSVGuiCtrlProtocol* KvCImportCSVManager::guiCtrl() const {
  // A window controller that is a QObject may go away before us.
  if (csvImportGuiCtrlIsObject_ && csvImportGuiCtrlObject_.isNull()) return nullptr;
  return csvImportGuiCtrl_;
}

// The three members belong together: the flag tells a window that is no QObject, whose tracked
// pointer is null from the start, from a QObject that has been destroyed.
void KvCImportCSVManager::releaseGuiCtrl() {
  csvImportGuiCtrl_ = nullptr;
  csvImportGuiCtrlObject_.clear();
  csvImportGuiCtrlIsObject_ = false;
}

void KvCImportCSVManager::tellCanceled() { database_.tellCanceledLater(this, KvCImportQueue::CSV); }

void KvCImportCSVManager::finishImport() {
  database_.tellEndedLater(this, this, KvCImportQueue::CSV);
}

// Loads the file, finds the window, restores the settings of the account and validates before the
// window is shown, so it opens with its contents in place. A missing file or window ends as a
// cancelled import.
void KvCImportCSVManager::importCSVFile() {
  if (csvFileURL_.isEmpty() || !QFileInfo::exists(csvFileURL_.toLocalFile())) {
    tellCanceled();
    return;
  }
  csvImportDatasource_ = std::make_unique<KvCImportCSVDataSource>(csvFileURL_, accountForImport_,
                                                                  openDatabaseManager());
  csvImportDatasource_->setCsvManager(this);
  csvImportDatasource_->loadFile();
  KvCImportCSVGuiCtrlProtocol* gui = nullptr;
  // A provider that was set takes precedence over the window of the open database.
  if (guiCtrlProvider_) {
    gui = guiCtrlProvider_(this);
  } else if (openDatabaseManager() && openDatabaseManager()->openDatabaseGuiCtrl()) {
    QObject* object =
        openDatabaseManager()->openDatabaseGuiCtrl()->importCSVGuiCtrlForCSVManager(this);
    gui = dynamic_cast<KvCImportCSVGuiCtrlProtocol*>(object);
  }
  if (!gui) {
    tellCanceled();
    return;
  }
  csvImportGuiCtrl_ = gui;
  csvImportGuiCtrlObject_ = dynamic_cast<QObject*>(gui);
  csvImportGuiCtrlIsObject_ = csvImportGuiCtrlObject_ != nullptr;
  // Restored before updateAccountImportSettings, which decides by these settings whether to keep
  // stored columns or to look for the date column.
  restoreImportDefinitions();
  updateAccountImportSettings();
  if (accountImportSettings_) gui->updateGUIWithSettings(*accountImportSettings_);
  checkValidRows();
  // Asked for anew, because the window may have gone away during the calls above.
  if (KvCImportCSVGuiCtrlProtocol* shown = guiCtrl()) shown->showCSVImportGuiSettings();
}

bool KvCImportCSVManager::restoreImportDefinitions() {
  const std::optional<QVariantMap> stored = KvCImportAccountSettings::importSettingsForFileSource(
      accountForImport_, QStringLiteral("csv"));
  if (!stored) return false;
  accountImportSettings_ = *stored;
  // Only keys that were stored replace a value; the others keep what the members held.
  if (stored->contains(QStringLiteral("DateFormat")))
    dateFormat_ = stored->value(QStringLiteral("DateFormat")).toULongLong();
  if (stored->contains(QStringLiteral("CustomDateString")))
    customDateFormat_ = stored->value(QStringLiteral("CustomDateString")).toString();
  if (stored->contains(QStringLiteral("NumberFormat")))
    numberFormat_ = stored->value(QStringLiteral("NumberFormat")).toULongLong();
  // Follows the reading of both tag and custom pattern, as getDateFormat may need either.
  csvImportInterpreter_->setNewDateFormat(getDateFormat());
  if (numberFormat_ != kNumberFormatNotSet)
    csvImportInterpreter_->setNewNumberFormat(qint64(numberFormat_));
  amountCurrencyToInterpreter();
  // The imported-before marks are tested as the stored settings would import.
  if (csvImportDatasource_)
    csvImportDatasource_->setInvertAmountForDuplicates(
        stored->value(QStringLiteral("InvertAmount")).toBool());
  return true;
}

// Settles the column selection: stored columns if they fit this file, otherwise the result of
// scanForDateColumn.
void KvCImportCSVManager::updateAccountImportSettings() {
  if (!accountImportSettings_) {
    scanForDateColumn();
    return;
  }
  const QVariant stored = accountImportSettings_->value(QStringLiteral("ColumnSelections"));
  const QList<qint64> codes = codesFromVariant(stored);
  // Stored codes for fewer columns than the file has are accepted; codes for more columns belong
  // to a file of another layout and are not used.
  if (stored.isValid() && !codes.isEmpty() && csvImportDatasource_ &&
      codes.size() <= csvImportDatasource_->columns()) {
    csvImportDatasource_->updateColumnSelections(codes);
    return;
  }
  // The scan overwrites the date format with the one it detected. Here the formats come from
  // stored settings, so they are kept aside and put back, and just the column found is taken over.
  const quint64 dateFormat = dateFormat_;
  const quint64 numberFormat = numberFormat_;
  scanForDateColumn();
  if (csvImportDatasource_)
    accountImportSettings_->insert(QStringLiteral("ColumnSelections"),
                                   variantFromCodes(csvImportDatasource_->columnSelections()));
  dateFormat_ = dateFormat;
  numberFormat_ = numberFormat;
}

void KvCImportCSVManager::storeImportDefinitions() {
  if (!accountImportSettings_ || !accountForImport_) return;
  KvCImportAccountSettings::setImportSettingsForFileSource(
      accountForImport_, *accountImportSettings_, QStringLiteral("csv"));
}

QString KvCImportCSVManager::getDateFormat() const {
  // Tags 0 to 6 and 11 have a pattern in the interpreter; any other tag, such as 8, uses the
  // custom pattern.
  if (dateFormat_ <= 6 || dateFormat_ == 11)
    return KvCImportCSVDataInterpreter::datePatternForTag(qint64(dateFormat_));
  return customDateFormat_;
}

QString KvCImportCSVManager::userEnteredSeparatorCharAsString() const {
  if (!customSeparatorCharGiven_) return QString();
  return QString(customColumnSeparator_);
}

// Guesses date column and format from the first 100 rows at most. Cells that read as a standard
// date give their column a score, the column with the highest score wins, and its most frequent
// tag becomes the date format. If no cell matches, selection and format stay as they are.
void KvCImportCSVManager::scanForDateColumn() {
  KvCImportCSVDataSource* source = csvImportDatasource_.get();
  if (!source) return;
  const qint64 rows = std::min<qint64>(source->rows(), 100);
  QList<double> scores;
  QList<QList<qint64>> tags;
  for (qint64 r = 0; r < rows; ++r) {
    const QStringList& row = source->dataArray()[r];
    // Rows may differ in length, so the lists grow to the widest row met so far.
    if (scores.size() < row.size()) {
      scores.resize(row.size(), 0.0);
      tags.resize(row.size());
    }
    for (qsizetype column = 0; column < row.size(); ++column) {
      qint64 tag = -1;
      if (!csvImportInterpreter_->isStandardDateMatchingString(row[column], &tag)) continue;
      // Tag 4 weighs slightly less, so it loses an otherwise equal contest: ten cells give 9.0
      // against 10.0 for another tag.
      scores[column] += tag == 4 ? 0.9 : 1.0;
      tags[column].append(tag);
    }
  }
  qsizetype best = -1;
  // The strict comparison leaves a tie with the column further left.
  for (qsizetype column = 0; column < scores.size(); ++column)
    if (scores[column] > 0 && (best < 0 || scores[column] > scores[best])) best = column;
  if (best < 0) return;
  int counts[13] = {};
  for (const qint64 tag : tags[best])
    if (tag >= 0 && tag <= 12) ++counts[tag];
  int bestTag = -1;
  // The lowest tag wins a tie. With 60 cells of tag 1 and 40 of tag 2, tag 1 is taken.
  for (int tag = 0; tag <= 12; ++tag)
    if (counts[tag] > 0 && (bestTag < 0 || counts[tag] > counts[bestTag])) bestTag = tag;
  if (bestTag < 0) return;
  dateFormat_ = quint64(bestTag);
  // Code 0 marks the date column.
  updateColumnSelectionsAtIndexAndValue(best, 0);
}

// One readable cell among the first 100 rows is enough, so a heading above the dates does no harm.
bool KvCImportCSVManager::dateInColumn(qint64 column) const {
  const KvCImportCSVDataSource* source = csvImportDatasource_.get();
  if (!source || column < 0) return false;
  const qint64 rows = std::min<qint64>(source->rows(), 100);
  for (qint64 r = 0; r < rows; ++r) {
    const QStringList& row = source->dataArray()[r];
    if (column < row.size() &&
        csvImportInterpreter_->isDateWithCurrentDateFormatInDateString(row[column]))
      return true;
  }
  return false;
}

void KvCImportCSVManager::updateColumnSelectionsAtIndexAndValue(qint64 column, qint64 code) {
  if (!csvImportDatasource_) return;
  QList<qint64> codes = csvImportDatasource_->columnSelections();
  // A column outside the current selection is ignored.
  if (column < 0 || column >= codes.size()) return;
  codes[column] = code;
  csvImportDatasource_->updateColumnSelections(codes);
}

void KvCImportCSVManager::updateColumnSelectionFromArray(
    const std::optional<QList<qint64>>& codes) {
  if (!codes || !csvImportDatasource_) return;
  // A list of another length was made for other columns than those loaded now, and is dropped
  // rather than applied to the wrong ones.
  if (codes->size() == csvImportDatasource_->columnSelections().size())
    csvImportDatasource_->updateColumnSelections(*codes);
}

quint64 KvCImportCSVManager::checkForCorrectNumberFormat() {
  // The marker for "not set" must not reach the interpreter as if it were a format, so it becomes
  // an empty proposal.
  const std::optional<qint64> proposal =
      numberFormat_ == kNumberFormatNotSet ? std::nullopt : std::optional<qint64>(numberFormat_);
  if (!csvImportDatasource_) return proposal.value_or(0);
  // The interpreter needs the column definitions and the currency first, as they decide how the
  // fields are read during detection.
  csvImportDatasource_->columnDefinitionsToInterpreter(csvImportInterpreter_.get());
  amountCurrencyToInterpreter();
  // The fields read as the import reads them, in the account's currency: a format kept from an
  // earlier file stays only where this file reads as well in it.
  const std::optional<qint64> found = csvImportInterpreter_->numberFormatFromDataArray(
      csvImportDatasource_->dataArray(), csvImportDatasource_->columnSelections().indexOf(0),
      proposal);
  // The detected format comes first, then the proposal, then 0.
  return quint64(found.value_or(proposal.value_or(0)));
}

// The common path after a change of encoding, format, columns or separator. The order matters:
// columns from the window, number format from those columns, then the interpreter, then validation
// with it, and the window last.
void KvCImportCSVManager::checkValidRows() {
  if (KvCImportCSVGuiCtrlProtocol* gui = guiCtrl())
    updateColumnSelectionFromArray(gui->selectedItemsInColumns());
  // Detected before the first validation, so the rows are read in the format the sheet shows,
  // and again after every change of the columns, until the user chooses a format.
  if (!numberFormatChosen_) numberFormat_ = checkForCorrectNumberFormat();
  csvImportInterpreter_->setNewDateFormat(getDateFormat());
  // While no format is set, the interpreter works with 0.
  csvImportInterpreter_->setNewNumberFormat(
      numberFormat_ == kNumberFormatNotSet ? 0 : qint64(numberFormat_));
  amountCurrencyToInterpreter();
  if (csvImportDatasource_)
    csvImportDatasource_->validateRowsForImportWithInterpreter(csvImportInterpreter_.get());
  prepareForUpdatingGUI(true);
}

// A row found to be imported before gives a warning; one whose mark is still undetermined (-1)
// does not. Invalid rows count as errors only once the mark arrays exist, since without them there
// is no result to report.
QVariantMap KvCImportCSVManager::warningsAndErrorInfo() const {
  bool warnings = false;
  bool errors = false;
  if (const KvCImportCSVDataSource* source = csvImportDatasource_.get()) {
    for (qint64 i = 0; i < source->rows(); ++i) {
      if (source->existingMark(i) == 1) warnings = true;
      if (source->hasMarkArrays() && !source->isRowValid(i)) errors = true;
    }
  }
  return {{QStringLiteral("Warnings"), warnings}, {QStringLiteral("Errors"), errors}};
}

QVariantMap KvCImportCSVManager::settingsForGui() const {
  QVariantMap settings = csvImportDatasource_ ? csvImportDatasource_->settings() : QVariantMap();
  settings.insert(QStringLiteral("DateFormat"), dateFormat_);
  if (!customDateFormat_.isNull())
    settings.insert(QStringLiteral("CustomDateString"), customDateFormat_);
  // The window is given 0 in place of the internal marker for "not set".
  settings.insert(QStringLiteral("NumberFormat"),
                  numberFormat_ == kNumberFormatNotSet ? 0 : numberFormat_);
  if (csvImportDatasource_ && !csvImportDatasource_->separatorChar().isNull())
    settings.insert(QStringLiteral("SeparatorChar"),
                    QString(csvImportDatasource_->separatorChar()));
  return settings;
}

void KvCImportCSVManager::updateErrorAndWarnings() {
  KvCImportCSVGuiCtrlProtocol* gui = guiCtrl();
  if (!gui || !csvImportDatasource_) return;
  QVariantMap info = warningsAndErrorInfo();
  // Adds the result of the definitions check to the flags; on an equal key the inserted value
  // replaces the earlier one.
  info.insert(csvImportDatasource_->checkForCorrectDefinitions());
  gui->updateGUIWithErrorAndWarnings(info);
}

void KvCImportCSVManager::prepareForUpdatingGUI(bool /*update*/) {
  KvCImportCSVGuiCtrlProtocol* gui = guiCtrl();
  if (!gui) return;
  // Settled before settingsForGui, so the window shows the format in use.
  if (numberFormat_ == kNumberFormatNotSet) numberFormat_ = checkForCorrectNumberFormat();
  gui->updateGUIWithSettings(settingsForGui());
  if (csvImportDatasource_) gui->updateGUIWithImportData(csvImportDatasource_->importData());
  updateErrorAndWarnings();
}

bool KvCImportCSVManager::checkEntryAtIndex(qint64 row) {
  return csvImportDatasource_ && csvImportDatasource_->checkEntryAtIndexForExisting(row);
}

bool KvCImportCSVManager::isValidRowAtIndex(qint64 row) const {
  return csvImportDatasource_ && csvImportDatasource_->isRowValid(row);
}

bool KvCImportCSVManager::isRowCheckedAtIndex(qint64 row) const {
  return csvImportDatasource_ && csvImportDatasource_->isRowMarkedForImport(row);
}

void KvCImportCSVManager::rowsMarkedForImportWithinRangeChangedToState(qint64 location,
                                                                       qint64 length, bool state) {
  if (csvImportDatasource_)
    csvImportDatasource_->rowsMarkedForImportWithinRangeChangedToState(location, length, state);
}

void KvCImportCSVManager::rowsMarkedForImportAtIndexesChangedToState(const QList<qint64>& indexes,
                                                                     bool state) {
  if (csvImportDatasource_)
    csvImportDatasource_->rowsMarkedForImportAtIndexesChangedToState(indexes, state);
}

void KvCImportCSVManager::encodingChanged(
    const std::shared_ptr<KvCImportEncodingObject>& encoding) {
  if (csvImportDatasource_) {
    // The encoding is set before loading, as the text of the rows has to be read again with it.
    csvImportDatasource_->setEncodingObject(encoding);
    csvImportDatasource_->loadFile();
  }
  checkValidRows();
}

void KvCImportCSVManager::dateFormatChangedWithCustomFormat(quint64 tag, const QString& pattern) {
  dateFormat_ = tag;
  customDateFormat_ = pattern;
  checkValidRows();
}

void KvCImportCSVManager::numberFormatChanged(quint64 code) {
  numberFormat_ = code;
  // From here on checkValidRows keeps this format and no longer detects one when the columns
  // change.
  numberFormatChosen_ = true;
  checkValidRows();
}

void KvCImportCSVManager::columnDidChangeSelection() {
  if (KvCImportCSVGuiCtrlProtocol* gui = guiCtrl())
    updateColumnSelectionFromArray(gui->selectedItemsInColumns());
  checkValidRows();
}

void KvCImportCSVManager::separatorCharChanged(QChar separator) {
  KvCImportCSVDataSource* source = csvImportDatasource_.get();
  if (source) {
    const QChar current = source->separatorChar();
    // A null character stands for the file's original separator. If ";" is both original and
    // current, null changes nothing and the file is not loaded again.
    const bool unchanged =
        separator == current || (separator.isNull() && current == source->originalSeparatorChar());
    if (!unchanged) {
      // Stored before loading, so that userEnteredSeparatorCharAsString already gives the new
      // character while the file is read.
      customColumnSeparator_ = separator;
      customSeparatorCharGiven_ = true;
      source->loadFile();
    }
  }
  checkValidRows();
}

void KvCImportCSVManager::cancelImportSettings() {
  if (KvCImportCSVGuiCtrlProtocol* gui = guiCtrl()) gui->dismissCSVImportGuiSettings();
  // Released after dismissing, so later calls find no window through guiCtrl().
  releaseGuiCtrl();
  tellCanceled();
}

// Takes the user's choices into the settings that are stored for the account once the import has
// completed. A switch that is missing is stored as false, whereas a missing format or encoding
// leaves the earlier value in place.
void KvCImportCSVManager::updateAccountImportSettingsDictionaryWithDictionary(
    const QVariantMap& settings) {
  if (!accountImportSettings_) accountImportSettings_ = QVariantMap();
  for (const QString& key : kSwitches)
    accountImportSettings_->insert(key, settings.value(key).toBool());
  for (const QString& key : {QStringLiteral("NumberFormat"), QStringLiteral("CharacterEncoding"),
                             QStringLiteral("DateFormat"), QStringLiteral("CustomDateString")})
    if (settings.contains(key)) accountImportSettings_->insert(key, settings.value(key));
  // Taken from the data source, which holds the selection the rows were validated with.
  if (csvImportDatasource_)
    accountImportSettings_->insert(QStringLiteral("ColumnSelections"),
                                   variantFromCodes(csvImportDatasource_->columnSelections()));
  const QString separator = settings.value(QStringLiteral("SeparatorChar")).toString();
  if (!separator.isEmpty()) {
    // Just the first character of the text is used as separator.
    customColumnSeparator_ = separator[0];
    customSeparatorCharGiven_ = true;
  } else {
    customSeparatorCharGiven_ = false;
  }
}

void KvCImportCSVManager::acceptImportSettings() {
  KvCImportCSVGuiCtrlProtocol* gui = guiCtrl();
  if (gui) gui->dismissCSVImportGuiSettings();
  // Read after the window was dismissed, so a window has to answer importSettings() even then.
  // Without a window the map is empty and the switches are off.
  const QVariantMap settings = gui ? gui->importSettings() : QVariantMap();
  updateAccountImportSettingsDictionaryWithDictionary(settings);
  if (openDatabaseManager())
    if (auto* accounts =
            dynamic_cast<KvCAccountsManager*>(openDatabaseManager()->accountsManager()))
      if (accounts->services())
        accounts->services()->incrementCounterForStatsKey(QStringLiteral("import_csv_file"));
  importWithSettings(settings);
}

// Negative arguments leave their key out: (-1, 5, 0.5) gives "EntriesImported" 5 and "BarValue"
// 0.5 and leaves the maximum shown as it is.
QVariantMap
KvCImportCSVManager::progressDictionaryWithMaxEntriesCurrentImportedEntriesProgressValue(
    qint64 maximum, qint64 count, double value) {
  QVariantMap info;
  if (maximum >= 0) info.insert(QStringLiteral("MaxEntries"), maximum);
  if (count >= 0) info.insert(QStringLiteral("EntriesImported"), count);
  if (value > -1) info.insert(QStringLiteral("BarValue"), value);
  return info;
}

// Called on the import thread; the queued call carries a copy of the map, so progressValue_ and
// the window are touched on the main thread alone.
void KvCImportCSVManager::postProgress(const QVariantMap& info) {
  QMetaObject::invokeMethod(
      this,
      [this, info] {
        if (info.contains(QStringLiteral("BarValue")))
          progressValue_ = info.value(QStringLiteral("BarValue")).toDouble();
        if (KvCImportCSVGuiCtrlProtocol* gui = guiCtrl()) gui->updateProgressWithInfo(info);
      },
      Qt::QueuedConnection);
}

// Sets up the interpreter for the import itself. The number format comes from the settings passed
// in, the date format from the members; a missing number format reads as 0.
void KvCImportCSVManager::setNumberFormatForInterpreterFromSettings(const QVariantMap& settings) {
  if (csvImportDatasource_)
    csvImportDatasource_->columnDefinitionsToInterpreter(csvImportInterpreter_.get());
  csvImportInterpreter_->setNewDateFormat(getDateFormat());
  csvImportInterpreter_->setNewNumberFormat(
      settings.value(QStringLiteral("NumberFormat")).toLongLong());
  amountCurrencyToInterpreter();
}

// Without an account an empty currency code is looked up.
void KvCImportCSVManager::amountCurrencyToInterpreter() {
  csvImportInterpreter_->setAmountCurrency(KvCCurrencyManager::landingCurrencyForIsoCode(
      accountForImport_ ? accountForImport_->currency() : QString()));
}

void KvCImportCSVManager::importWithSettings(const QVariantMap& settings) {
  database_.startsWriting(KvCImportQueue::CSV);
  progressValue_ = 0;
  if (KvCImportCSVGuiCtrlProtocol* gui = guiCtrl()) gui->showImportProgress();
  KvCTransactionsManager* manager = transactionsManager();
  auto run = std::make_shared<ImportRun>();
  run->settings = settings;
  if (manager) {
    // Opened on the main thread before the import thread exists; the flag beside it records that
    // this run owes the closing call.
    manager->beginBatchImport();
    run->batchOpen = true;
  }
  if (currentRun_) {
    // The older thread stops after its current entry; its end closes its batch mode.
    currentRun_->cancelled = true;
    // Kept in the list so that its thread can be waited for and its batch mode closed when its end
    // arrives.
    staleRuns_.append(currentRun_);
  }
  currentRun_ = run;
  // Rows are tested for duplicates with the amounts this import stores.
  if (csvImportDatasource_)
    csvImportDatasource_->setInvertAmountForDuplicates(
        settings.value(QStringLiteral("InvertAmount")).toBool());
  // The interpreter is set up here, before the thread starts: an older thread still running
  // has been told to stop and reads nothing more from it.
  // A copy: the posted ends delivered while waiting remove their runs from staleRuns_.
  const auto stale = staleRuns_;
  // The older thread may be blocked in a call to this thread, so posted calls are delivered
  // between short waits; waiting without them would block both threads for good.
  for (const auto& older : stale)
    while (older->thread && !older->thread->wait(QDeadlineTimer(5)))
      QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
  setNumberFormatForInterpreterFromSettings(settings);
  // The thread's function shares ownership of the run, which therefore outlives a replacement by a
  // newer import.
  run->thread.reset(QThread::create([this, run] { importDataWithSettings(run); }));
  run->thread->start();
}

// Runs on the import thread in four steps: determine the open duplicate marks on the main thread,
// turn the checked rows into entry objects, sort them by date, and hand them over in batches. Each
// way out posts the end, because importThreadDidEnd closes the batch mode and finishes the import.
void KvCImportCSVManager::importDataWithSettings(const std::shared_ptr<ImportRun>& run) {
  KvCImportCSVDataSource* source = csvImportDatasource_.get();
  const qint64 rows = source ? source->rows() : 0;
  const QVariantMap& settings = run->settings;
  const bool autoCategory = settings.value(QStringLiteral("AutoAssingCategory")).toBool();
  const bool capitalize = settings.value(QStringLiteral("FormateWords")).toBool();
  const bool killSpaces = settings.value(QStringLiteral("RemoveSpaces")).toBool();
  const bool mark = settings.value(QStringLiteral("MarkImportedEntries")).toBool();
  const bool invert = settings.value(QStringLiteral("InvertAmount")).toBool();
  // Queued rather than called, as the end works on members of the main thread and waits for this
  // very thread.
  auto endThread = [this, run] {
    QMetaObject::invokeMethod(
        this, [this, run] { importThreadDidEnd(run); }, Qt::QueuedConnection);
  };
  // The undetermined imported-before marks are determined on the main thread in the order of
  // the rows, a hundred per hand-over: one hand-over per row would spend an import of many
  // rows waiting for the main thread.
  std::vector<qint64> undetermined;
  // Rows that are unchecked or invalid are left out, since they will not become entries and need
  // no lookup.
  for (qint64 i = 0; i < rows; ++i)
    if (source->isRowMarkedForImport(i) && source->isRowValid(i) && source->existingMark(i) == -1)
      undetermined.push_back(i);
  if (!undetermined.empty()) {
    // Their identifiers are made here, and the main thread indexes only the entries they name.
    std::vector<QString> identifiers(static_cast<size_t>(rows));
    for (const qint64 i : undetermined) identifiers[size_t(i)] = source->importIdentifierOfRow(i);
    // The call refers to local variables, which is possible because this thread waits until the
    // main thread has run it.
    QMetaObject::invokeMethod(
        this, [source, &identifiers] { source->beginDuplicateLookups(std::move(identifiers)); },
        Qt::BlockingQueuedConnection);
  }
  for (size_t start = 0; start < undetermined.size() && !run->cancelled;
       start += size_t(kBatchSize)) {
    // The last batch may be shorter: with 250 rows and a batch size of 100 the ranges are 0 to 99,
    // 100 to 199 and 200 to 249.
    const size_t end = std::min(undetermined.size(), start + size_t(kBatchSize));
    QMetaObject::invokeMethod(
        this,
        [source, &undetermined, start, end] {
          for (size_t k = start; k < end; ++k)
            source->checkEntryAtIndexForExisting(undetermined[k]);
        },
        Qt::BlockingQueuedConnection);
  }
  // Also reached after a cancel, so that lookups once begun are ended.
  if (!undetermined.empty())
    QMetaObject::invokeMethod(
        this, [source] { source->endDuplicateLookups(); }, Qt::BlockingQueuedConnection);
  std::vector<std::unique_ptr<KvCImportCSVEntryObject>> entries;
  qint64 alreadyThere = 0;
  for (qint64 i = 0; i < rows; ++i) {
    // Leaves just the loop; the check after it ends the thread before anything is created.
    if (run->cancelled) break;
    const QStringList& row = source->dataArray()[i];
    // Only a row the user takes out (the heading of the file) is passed over: every other row is
    // imported or named, whatever it holds and wherever it stands.
    if (!source->isRowMarkedForImport(i)) continue;
    const QString rowText = source->originalRowsArray()[i];
    // A checked row that does not read is left out and told at the end, never imported with a
    // zero amount.
    std::optional<QString> unreadable = csvImportInterpreter_->unreadableReasonForRow(row);
    // The fields can be readable while validation still rejected the row; it is then named with
    // the reason for a missing date.
    if (!unreadable && !source->isRowValid(i)) unreadable = KvCImportUnreadRecords::noDate();
    if (unreadable) {
      // Rows are counted from 1 for the user, so index 0 is named as row 1.
      run->unread.add(KvCImportUnreadRecords::rowNumber(i + 1), *unreadable);
      continue;
    }
    const bool before = source->isRowAlreadyImportedDuringImport(i, true);
    std::unique_ptr<KvCImportCSVEntryObject> entry =
        csvImportInterpreter_
            ->createDummyEntryFromDataArrayOriginalImportStringCapitalizedStringsKillSpaces(
                row, rowText, capitalize, killSpaces);
    // A row that was imported before is counted below and not reported as unread, even if it gave
    // no entry.
    if (!entry && !before)
      run->unread.add(KvCImportUnreadRecords::rowNumber(i + 1),
                      KvCImportUnreadRecords::noDateOrAmount());
    if (before) ++alreadyThere;
    if (!entry || before) continue;
    if (mark) entry->setMarked(true);
    if (autoCategory) entry->setAutoCategory(true);
    // Done before the entry's import data are prepared, so they carry the inverted amount.
    if (invert && entry->amount()) entry->setAmount(entry->amount()->negated());
    entries.push_back(std::move(entry));
  }
  // No entry has been created at this point, and allImported stays false.
  if (run->cancelled) {
    endThread();
    return;
  }
  // Stable, so that rows with the same date keep the order they have in the file.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return *a->entryDate() < *b->entryDate(); });
  const qint64 count = qint64(entries.size());
  // The numbers that go with the list of unread rows: entries to be created and rows already
  // there.
  run->unread.setOthers(count, alreadyThere);
  postProgress(progressDictionaryWithMaxEntriesCurrentImportedEntriesProgressValue(count, 0, 0));
  // Each entry's import data and archive are made on helper threads ahead of its batch, and
  // batches are handed over without waiting, a few queued: the main thread creates entries while
  // the next batches are made ready.
  KvCImportAhead ahead(count, [&entries](qsizetype begin, qsizetype end) {
    for (qsizetype i = begin; i < end; ++i) entries[size_t(i)]->prepareImportData();
  });
  KvCImportHandOver handOver(4);
  // Shared with the posted call, which may run after this thread has moved on.
  auto batch = std::make_shared<std::vector<std::unique_ptr<KvCImportCSVEntryObject>>>();
  auto createBatch = [&] {
    // The posted call holds its own pointer to the full batch. The fresh one made next keeps this
    // thread from appending to a batch the main thread may be reading.
    handOver.handOver(this, [this, run, batch] { importEntriesFromDummyObjects(run, *batch); });
    batch = std::make_shared<std::vector<std::unique_ptr<KvCImportCSVEntryObject>>>();
  };
  // With no entries the loop is skipped, so the division by count below cannot meet zero.
  for (qint64 k = 1; k <= count; ++k) {
    ahead.waitFor(k);  // before the entry leaves the list its helper may still be reading
    batch->push_back(std::move(entries[size_t(k - 1)]));
    if (qsizetype(batch->size()) == kBatchSize) createBatch();
    if (run->cancelled) {
      // Batches already handed over refer to this run; they are waited for before its end is
      // posted, so the end does not overtake them.
      handOver.wait();
      endThread();
      return;
    }
    postProgress(progressDictionaryWithMaxEntriesCurrentImportedEntriesProgressValue(
        -1, k, double(k) / double(count)));
  }
  postProgress(progressDictionaryWithMaxEntriesCurrentImportedEntriesProgressValue(-1, count, 1));
  // The rest that did not fill a batch: of 250 entries with a batch size of 100, the last 50.
  if (!batch->empty()) createBatch();
  handOver.wait();
  // Decided after the wait, because a cancel during the last batches makes the main thread skip
  // them.
  run->allImported = !run->cancelled;
  endThread();
}

// Creates the entries of one batch on the main thread, collecting those to be categorised by key
// words until the batch is done.
void KvCImportCSVManager::importEntriesFromDummyObjects(
    const std::shared_ptr<ImportRun>& run,
    const std::vector<std::unique_ptr<KvCImportCSVEntryObject>>& batch) {
  // A batch still queued when the run is cancelled is dropped as a whole.
  if (run->cancelled) return;
  KvCTransactionsManager* manager = transactionsManager();
  QList<KvCDBasisEntry*> toCategorise;
  for (const auto& entry : batch)
    if (KvCDEntry* created = entry->createEntryWithTransactionManagerForAccount(
            manager, accountForImport_, &toCategorise))
      entriesImported_.append(created);
  // Categorised by key words together: the categories and their key words are read once per
  // batch, and a category added meanwhile counts from the next batch on.
  if (!toCategorise.isEmpty() && openDatabaseManager())
    if (auto* categories =
            dynamic_cast<KvCCategoryManager*>(openDatabaseManager()->categoryManager()))
      categories->autoCategoryForTransactions(toCategorise);
  // Counts the entry objects handed over, including those for which the ledger made no
  // transaction.
  createdBatchSizes_.append(qsizetype(batch.size()));
}

void KvCImportCSVManager::endBatchOf(ImportRun& run) {
  if (!run.batchOpen) return;
  // Cleared before the call, so a repeated or nested call cannot end the batch mode twice.
  run.batchOpen = false;
  if (KvCTransactionsManager* manager = transactionsManager()) manager->endBatchImport();
}

void KvCImportCSVManager::importThreadDidEnd(const std::shared_ptr<ImportRun>& run) {
  // The end is posted from the thread's last steps; after the wait it has really stopped, and its
  // results can be read without a lock.
  if (run->thread) run->thread->wait();
  // A stale run must not touch the window, the stored settings or the final report, which belong
  // to the newer import.
  if (run != currentRun_) {
    // A run replaced by a newer import: only its batch mode is closed.
    endBatchOf(*run);
    staleRuns_.removeAll(run);
    return;
  }
  endBatchOf(*run);
  allEntriesImported_ = run->allImported;
  // A cancelled import does not change the stored settings of the account.
  if (allEntriesImported_) storeImportDefinitions();
  // Entries are created in order of date, so the last one of this import has its latest date.
  if (!entriesImported_.isEmpty() && openDatabaseManager())
    openDatabaseManager()->showEntryInGui(entriesImported_.last());
  // Cleared before the window and the report are dealt with; by then no import counts as running.
  currentRun_.reset();
  if (KvCImportCSVGuiCtrlProtocol* gui = guiCtrl()) gui->dismissImportProgress();
  if (const KvErrorPtr unread = run->unread.warning()) {
    KvError::addErrorToLogger(unread);
    if (KvCOpenDatabaseManager* database = openDatabaseManager()) database->presentError(unread);
  }
  // Comes last, once the window's progress is gone and the unread rows have been reported.
  finishImport();
}

// Imports with the ready definitions of a scheme instead of the settings window, so no user
// confirms columns or formats.
void KvCImportCSVManager::importCSVFileWithScheme(qint64 scheme) {
  if (csvFileURL_.isEmpty() || !QFileInfo::exists(csvFileURL_.toLocalFile())) return;
  const std::optional<QVariantMap> definitions =
      KvCImportCSVScheme::importDefinitionsForBankScheme(scheme);
  if (!definitions) return;
  const auto encoding = std::dynamic_pointer_cast<KvCImportEncodingObject>(
      definitions->value(QStringLiteral("CharacterEncoding")).value<kvp::ArchivableObject>());
  if (!encoding) return;
  csvImportDatasource_ = std::make_unique<KvCImportCSVDataSource>(csvFileURL_, accountForImport_,
                                                                  openDatabaseManager(), true);
  csvImportDatasource_->setCsvManager(this);
  csvImportDatasource_->setEncodingObject(encoding);
  csvImportDatasource_->loadFile();
  // The definitions are tied to column positions. With another number of columns the codes would
  // fall on the wrong fields, so the import is cancelled.
  if (csvImportDatasource_->columns() !=
      definitions->value(QStringLiteral("ImportDataColumnsCount")).toLongLong()) {
    tellCanceled();
    return;
  }
  // Set before getDateFormat is asked for the pattern, and before the rows are validated with it.
  dateFormat_ = definitions->value(QStringLiteral("DateFormat")).toULongLong();
  csvImportDatasource_->updateColumnSelections(
      codesFromVariant(definitions->value(QStringLiteral("ColumnSelections"))));
  csvImportInterpreter_->setNewDateFormat(getDateFormat());
  csvImportDatasource_->validateRowsForImportWithInterpreter(csvImportInterpreter_.get());
  // The definitions also serve as the import settings, which is where the number format and the
  // switches are read from.
  importWithSettings(*definitions);
}

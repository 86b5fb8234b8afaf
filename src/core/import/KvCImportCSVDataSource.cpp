/*
 * Turns the raw bytes of a CSV file into parallel lists of field rows and row texts, then keeps
 * the column codes and per-row marks an import is decided on. Loading runs in a fixed order:
 * decode, find the separator, parse twice, drop empty rows, set the columns, create the marks.
 * Column changes are passed on to the interpreter of the manager, which later reads dates and
 * amounts for validation and for import identifiers. Whether a row was imported before is found by
 * matching its identifier and text against entries of the target account, and that answer is
 * cached because finding it also advances a count per text.
 */
#include "KvCImportCSVDataSource.h"

#include "KvCDAccount.h"
#include "KvCDBasisEntry.h"
#include "KvCDDayBalance.h"
#include "KvCDEntry.h"
#include "KvCDSplitEntry.h"
#include "KvCImportCSVDataInterpreter.h"
#include "KvCImportCSVEntryObject.h"
#include "KvCImportCSVManager.h"
#include "KvCImportCSVParser.h"
#include "KvCImportTextDecoder.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"

#include "FetchRequest.h"
#include "ManagedObjectContext.h"
#include "Predicate.h"
#include "StoreError.h"
#include "ReadOnlyFile.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QFile>
#include <QtCore/QThread>

#include <algorithm>
#include <set>

namespace {}  // namespace

KvCImportCSVDataSource::KvCImportCSVDataSource(const QUrl& file, KvCDAccount* account,
                                               KvCOpenDatabaseManager* database, bool forScheme)
    : fileURL_(file), accountForImport_(account), openDatabaseManager_(database) {
  // With an empty list there is nothing to flag as available, and an automatic choice creates its
  // own encoding object from the code.
  if (!forScheme) encodingObjects_ = KvCImportEncodingObject::buildEncodingsArray();
}

KvCImportCSVDataSource::~KvCImportCSVDataSource() = default;

void KvCImportCSVDataSource::loadFile() {
  if (!fileURL_.isEmpty()) loadCSVFileAtURL(fileURL_);
}

// Everything derived from the previous file is emptied first, so each early return below leaves
// zero rows and no marks. The chosen encoding, the first separator found and the invert setting
// survive, so loading again with another encoding or separator keeps them.
void KvCImportCSVDataSource::loadCSVFileAtURL(const QUrl& file) {
  dataArray_.clear();
  originalRowsArray_.clear();
  csvFileData_.clear();
  columnSelections_.clear();
  foundDoubleEntries_.clear();
  firstRowOfText_.clear();
  valid_.clear();
  checked_.clear();
  firstRowMarkTouched_ = false;
  existing_.clear();
  rows_ = 0;
  columns_ = 0;
  QFile input;
  if (!kvp::openReadOnly(input, file.toLocalFile())) return;
  csvFileData_ = input.readAll();
  const std::optional<QString> text = readFileToStringFromCSVData();
  if (!text) return;
  separatorChar_ = findSeparatorCharInCSVString(*text);
  // Set by the first load that gets this far and kept on later ones; it is the fallback when the
  // separator entered by the user is a null character.
  if (originalSeparatorChar_.isNull()) originalSeparatorChar_ = separatorChar_;
  std::optional<QList<QStringList>> fields =
      KvCImportCSVParser::parseCSVStringSeperatorEncodingObject(*text, separatorChar_,
                                                                encodingObject_.get());
  std::optional<QStringList> rowTexts =
      KvCImportCSVParser::parseAsCStringCSVOriginalRowsSeperatorEncodingObject(
          *text, separatorChar_, encodingObject_.get());
  // The two parses are paired purely by index. If they disagree on the number of rows, no text
  // could be matched to its fields reliably, so nothing is loaded.
  if (!fields || !rowTexts || fields->size() != rowTexts->size()) return;
  // Useless rows (no field, or only empty fields) leave both lists at the same index.
  QList<QStringList> keptFields;
  QStringList keptTexts;
  keptFields.reserve(fields->size());
  keptTexts.reserve(rowTexts->size());
  qint64 widest = 0;
  for (qsizetype i = 0; i < fields->size(); ++i) {
    QStringList& row = (*fields)[i];
    // Measured before the row can be dropped: a row of four empty fields is not kept, yet it still
    // makes the file at least four columns wide.
    widest = std::max<qint64>(widest, row.size());
    if (std::all_of(row.cbegin(), row.cend(), [](const QString& field) { return field.isEmpty(); }))
      continue;
    keptFields.append(std::move(row));
    keptTexts.append(std::move((*rowTexts)[i]));
  }
  columns_ = widest;
  dataArray_ = std::move(keptFields);
  originalRowsArray_ = std::move(keptTexts);
  rows_ = dataArray_.size();
  firstRowOfText_.reserve(rows_);
  // Runs backwards because insert replaces an existing key, so the lowest index is written last
  // and stays. For the texts A, B, A the map gets A=2, B=1 and then A=0.
  for (qint64 i = rows_ - 1; i >= 0; --i) firstRowOfText_.insert(originalRowsArray_[i], i);
  // The selections were cleared above, so the codes are taken over as they are: one -1 per column.
  // With no columns there is no initial selection and this step is skipped.
  if (const std::optional<QList<qint64>> initial = initialColumnSelectionForCount(columns_))
    updateColumnSelections(*initial);
  // A file without rows gets no mark arrays, which is how hasMarkArrays() tells the mark methods
  // to do nothing. Otherwise each row starts as not valid, ticked and undetermined.
  if (rows_ > 0) {
    valid_.assign(size_t(rows_), 0);
    checked_.assign(size_t(rows_), 1);
    existing_.assign(size_t(rows_), -1);
  }
}

std::optional<QString> KvCImportCSVDataSource::readFileToStringFromCSVData() {
  testAvailableEncodingsForCSVData();
  QString text;
  // An encoding that is already set is the only one tried: if it cannot decode the bytes, the load
  // fails instead of quietly switching to another.
  if (encodingObject_) {
    if (!encodingObject_->decodeData(csvFileData_, &text)) return std::nullopt;
    return text;
  }
  // Text that is not UTF-8 is most often a Windows export: Windows-1252, shown as the choice in
  // the encoding menu.
  for (const quint64 code : KvCImportEncodingObject::automaticChoiceOrder(false)) {
    // The object from the list is preferred so that the current encoding is the same shared object
    // the list holds. A new one is made only if the list lacks the code, as it does when the list
    // is empty.
    auto candidate = KvCImportEncodingObject::objectWithStringEncoding(encodingObjects_, code);
    if (!candidate) candidate = KvCImportEncodingObject::encodingObjectWithEncoding(code);
    if (candidate->decodeData(csvFileData_, &text)) {
      // Remembered only after a successful decode; from then on it counts as set, and a later load
      // uses it without trying the others.
      encodingObject_ = candidate;
      return text;
    }
  }
  return std::nullopt;
}

void KvCImportCSVDataSource::testAvailableEncodingsForCSVData() {
  // One probe over the file's bytes serves all encodings in the list.
  const KvCImportTextDecoder::Probe probe(csvFileData_);
  for (const auto& encoding : encodingObjects_)
    encoding->setAvailable(probe.decodes(encoding->encoding()));
}

// A custom separator wins over counting, and only its first character is used. An empty entry
// falls through to detection.
QChar KvCImportCSVDataSource::findSeparatorCharInCSVString(const QString& text) const {
  if (csvManager_ && csvManager_->hasCustomSeparatorChar()) {
    const QString given = csvManager_->userEnteredSeparatorCharAsString();
    if (!given.isEmpty()) return given[0].isNull() ? originalSeparatorChar_ : given[0];
  }
  return detectSeparatorInText(text);
}

// Counts the four candidates over the whole text, not just the first line, and leaves out those
// inside quotes. In "a,b";c the comma is quoted, so one semicolon against no comma gives the
// semicolon.
QChar KvCImportCSVDataSource::detectSeparatorInText(const QString& text) {
  qint64 tabs = 0, commas = 0, semicolons = 0, colons = 0;
  bool quoted = false;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text[i];
    if (c == u'"') {
      qsizetype run = 1;
      while (i + run < n && run < 3 && text[i + run] == u'"') ++run;
      // One quote toggles, two are stepped over, three toggle and are stepped over together.
      if (run != 2) quoted = !quoted;
      // The loop's own increment steps over the last quote of the run. Four quotes in a row are
      // handled as three and then one, which toggles twice and leaves the state as it was.
      i += run - 1;
      continue;
    }
    if (quoted) continue;
    if (c == u'\t')
      ++tabs;
    else if (c == u',')
      ++commas;
    else if (c == u';')
      ++semicolons;
    else if (c == u':')
      ++colons;
  }
  // The comparisons are strict, so ties fall through to the next test. Four tabs and four commas
  // give the comma, three tabs and three colons alone give the colon, and a text with none of the
  // four gives the comma.
  if (tabs > commas && tabs > semicolons && tabs > colons) return u'\t';
  if (colons > semicolons && colons > commas) return u':';
  if (semicolons > commas) return u';';
  return u',';
}

std::optional<QList<qint64>> KvCImportCSVDataSource::initialColumnSelectionForCount(qint64 count) {
  if (count < 1) return std::nullopt;
  return QList<qint64>(count, -1);
}

// More codes than the current selection has are not taken over: every column goes back to -1 and
// the manager looks for the date column again. Otherwise the codes are used and padded with -1 to
// the old length, so three codes over a selection of five leave the last two columns without a
// code. An empty list changes nothing.
void KvCImportCSVDataSource::updateColumnSelections(const QList<qint64>& codes) {
  if (codes.isEmpty()) return;
  // The old length has to be read before the clear, since both the test and the padding depend on
  // it.
  const qsizetype n = columnSelections_.size();
  columnSelections_.clear();
  if (n > 0 && codes.size() > n) {
    columnSelections_ = QList<qint64>(columns_, -1);
    if (csvManager_) csvManager_->scanForDateColumn();
  } else {
    columnSelections_ = codes;
    while (columnSelections_.size() < n) columnSelections_.append(-1);
  }
  updateColumnDefinitions();
}

void KvCImportCSVDataSource::updateColumnDefinitions() {
  checkValutaDateDefinition();
  if (csvManager_) columnDefinitionsToInterpreter(csvManager_->interpreter());
}

void KvCImportCSVDataSource::columnDefinitionsToInterpreter(
    KvCImportCSVDataInterpreter* interpreter) const {
  if (!interpreter) return;
  // Without the reset, a code that no column carries any more would keep its former index. Columns
  // with -1 or a code outside the known range are then simply not reported.
  interpreter->resetColumnIndexes();
  for (qsizetype column = 0; column < columnSelections_.size(); ++column) {
    const qint64 code = columnSelections_[column];
    if (code >= 0 && code < KvCImportCSVDataInterpreter::kColumnCodeCount)
      interpreter->setIndexForColumnCode(int(code), column);
  }
}

// Checks the codes from left to right against those already accepted. The result always holds
// ValuteDateNotCorrect plus exactly one of the three other keys, with a double definition taking
// precedence over a missing date or amount. A wrong value date is reported but does not withhold
// ActivateImportButton.
QVariantMap KvCImportCSVDataSource::checkForCorrectDefinitions() {
  std::set<qint64> accepted;
  bool doubleDefinition = false;
  bool dateMissing = true;
  bool amountMissing = true;
  // Each code conflicts with itself, so no code may be used twice. Code 1 also excludes 2 and 3,
  // which may stand together; 6 relates to 7 and 8 in the same way. Codes 0, 2, 3 pass, while in
  // 0, 1, 2 the last one clashes with 1.
  auto conflicts = [](qint64 code) -> QList<qint64> {
    switch (code) {
      case 1:
        return {1, 2, 3};
      case 2:
        return {1, 2};
      case 3:
        return {1, 3};
      case 6:
        return {6, 7, 8};
      case 7:
        return {6, 7};
      case 8:
        return {6, 8};
      default:
        return {code};
    }
  };
  for (const qint64 code : columnSelections_) {
    if (code < 0) continue;
    bool clash = false;
    for (const qint64 other : conflicts(code))
      if (accepted.count(other)) clash = true;
    if (clash)
      doubleDefinition = true;
    else
      accepted.insert(code);
    if (code == 0) dateMissing = false;
    if (code >= 1 && code <= 3) amountMissing = false;
  }
  // Brings both value date flags up to date before they are read for the result.
  checkValutaDateDefinition();
  QVariantMap result;
  result.insert(QStringLiteral("ValuteDateNotCorrect"), valutaDateSet_ && !valutaDateCorrect_);
  if (doubleDefinition)
    result.insert(QStringLiteral("DoubleDefinitionWarning"), true);
  else if (dateMissing || amountMissing)
    result.insert(QStringLiteral("DateOrAmountMissingWarning"), true);
  else
    result.insert(QStringLiteral("ActivateImportButton"), true);
  return result;
}

void KvCImportCSVDataSource::checkValutaDateDefinition() {
  valutaDateSet_ = false;
  valutaDateCorrect_ = false;
  // Only the first column with the value date code is tested. Without a manager the test fails, so
  // the date then counts as set but not correct.
  for (qsizetype column = 0; column < columnSelections_.size(); ++column) {
    if (columnSelections_[column] != KvCImportCSVDataInterpreter::ValutaDate) continue;
    valutaDateSet_ = true;
    valutaDateCorrect_ = isValutaDateAtColumn(column);
    return;
  }
}

bool KvCImportCSVDataSource::isValutaDateAtColumn(qint64 column) const {
  return csvManager_ && csvManager_->dateInColumn(column);
}

std::optional<QStringList> KvCImportCSVDataSource::rowArrayForIndex(qint64 index) const {
  if (index < 0 || index >= rows_) return std::nullopt;
  return dataArray_[index];
}

std::optional<QString> KvCImportCSVDataSource::originalRowStringForIndex(qint64 index) const {
  if (index < 0 || index >= rows_) return std::nullopt;
  return originalRowsArray_[index];
}

std::optional<QStringList> KvCImportCSVDataSource::rowDataForRowString(const QString& text) const {
  if (text.isEmpty()) return std::nullopt;
  const auto found = firstRowOfText_.constFind(text);
  if (found == firstRowOfText_.cend()) return std::nullopt;
  // Rows with the same text all resolve to the fields of the first of them.
  return dataArray_[*found];
}

bool KvCImportCSVDataSource::isRowValid(qint64 index) const {
  return inRows(index) && valid_[size_t(index)];
}

bool KvCImportCSVDataSource::isRowMarkedForImport(qint64 index) const {
  return inRows(index) && checked_[size_t(index)];
}

void KvCImportCSVDataSource::rowsMarkedForImportWithinRangeChangedToState(qint64 location,
                                                                          qint64 length,
                                                                          bool state) {
  // A range that does not fit is refused as a whole, not clipped: with 10 rows, location 8 and
  // length 3 change nothing. Comparing with rows_ - location avoids the overflow that adding a
  // huge length to the location could cause.
  if (!hasMarkArrays() || location < 0 || location >= rows_ || length < 1 ||
      length > rows_ - location)
    return;
  for (qint64 i = location; i < location + length; ++i) checked_[size_t(i)] = state;
  if (location == 0) firstRowMarkTouched_ = true;
}

void KvCImportCSVDataSource::rowsMarkedForImportAtIndexesChangedToState(
    const QList<qint64>& indexes, bool state) {
  if (indexes.isEmpty() || !hasMarkArrays()) return;
  QList<qint64> sorted = indexes;
  std::sort(sorted.begin(), sorted.end());
  // Sorting puts indexes past the end last, so the loop can stop at the first one: with 5 rows, 1,
  // 3 and 7 change rows 1 and 3. A negative index sorts to the front and ends the loop before any
  // change.
  for (const qint64 index : sorted) {
    if (index < 0 || index >= rows_) break;
    checked_[size_t(index)] = state;
    if (index == 0) firstRowMarkTouched_ = true;
  }
}

void KvCImportCSVDataSource::updateCheckedRows(const QList<bool>& flags) {
  if (!hasMarkArrays()) return;
  // Rows beyond the end of the flags keep their tick, and surplus flags are ignored.
  for (qsizetype i = 0; i < flags.size() && i < rows_; ++i) checked_[size_t(i)] = flags[i];
  if (!flags.isEmpty()) firstRowMarkTouched_ = true;
}

void KvCImportCSVDataSource::validateRowsForImportWithInterpreter(
    const KvCImportCSVDataInterpreter* interpreter) {
  if (!hasMarkArrays()) return;
  // Code 0 marks the date column. If no column has it, or a row is too short to reach it, the row
  // is not valid.
  const qsizetype dateColumn = columnSelections_.indexOf(0);
  // Read only: the rows are shared with the preview a sheet shows, and a write access would copy
  // every one of them.
  const QList<QStringList>& rows = dataArray_;
  for (qint64 i = 0; i < rows_; ++i) {
    bool valid = false;
    if (interpreter && dateColumn >= 0 && dateColumn < rows[i].size())
      valid = interpreter->dateFromString(rows[i][dateColumn]).has_value();
    valid_[size_t(i)] = valid;
  }
  if (interpreter && rows_ > 0 && !firstRowMarkTouched_)
    checked_[0] = !interpreter->readsAsHeading(rows[0]);
}

int KvCImportCSVDataSource::existingMark(qint64 index) const {
  return inRows(index) ? existing_[size_t(index)] : -1;
}

void KvCImportCSVDataSource::setInvertAmountForDuplicates(bool invert) {
  if (invert == invertForDuplicates_) return;
  invertForDuplicates_ = invert;
  // The identifier depends on the sign of the amount, so marks found with the other sign no longer
  // apply. The counts must go with them: each row is counted again when its mark is determined
  // anew, and a leftover count would make a first occurrence look like a second.
  std::fill(existing_.begin(), existing_.end(), -1);
  foundDoubleEntries_.clear();
}

QString KvCImportCSVDataSource::importIdentifierOfRow(qint64 index) const {
  if (index < 0 || index >= originalRowsArray_.size()) return QString();
  // Looked up by text, so identical rows all get the identifier of the first one. Without an
  // interpreter the identifier is formed from no date and a zero amount.
  const std::optional<QStringList> row = rowDataForRowString(originalRowsArray_[index]);
  KvCImportCSVDataInterpreter* interpreter = csvManager_ ? csvManager_->interpreter() : nullptr;
  std::optional<QDateTime> date;
  kvp::Decimal amount = kvp::Decimal::zero();
  if (row && interpreter) {
    const qint64 dateColumn = interpreter->indexOfDate();
    if (dateColumn >= 0 && dateColumn < row->size())
      date = interpreter->dateFromString((*row)[dateColumn]);
    amount = interpreter->amountForCSVRowFromData(*row);
    // Tested with the amount the import stores: an inverted import must be found again.
    if (invertForDuplicates_) amount = amount.negated();
  }
  return KvCImportCSVEntryObject::importIdentifierForDateAmount(date, amount);
}

// Must run only once per row between resets, because the duplicate rule advances the count of the
// row's text each time. Callers therefore store the mark and ask for it first.
int KvCImportCSVDataSource::determineExisting(qint64 index) {
  const QString rowText = originalRowsArray_[index];
  const QString identifier =
      size_t(index) < identifiersAhead_.size() && !identifiersAhead_[size_t(index)].isEmpty()
          ? identifiersAhead_[size_t(index)]
          : importIdentifierOfRow(index);
  QList<KvCDBasisEntry*> entries;
  // The index answers if it is unlimited or was built with this identifier in mind; finding
  // nothing there then means there is no such entry, and no fetch follows. An identifier outside
  // the limit says nothing about the database and is fetched.
  if (!identifier.isEmpty() && entriesByIdentifier_ &&
      (!indexedIdentifiers_ || indexedIdentifiers_->contains(identifier))) {
    // The index may be out of date by now, so deletion, identifier and account are tested again
    // for each candidate.
    for (KvCDBasisEntry* entry : entriesByIdentifier_->value(identifier))
      if (!entry->isDeleted() && entry->import_data_identifier() == identifier &&
          KvCTransactionsManager::accountOf(entry) == accountForImport_)
        entries.append(entry);
  } else if (!identifier.isEmpty()) {
    entries = entriesWithImportIdentifierForAccount(openDatabaseManager_->managedObjectContext(),
                                                    identifier, accountForImport_);
  }
  return isMultipleEntryCorrectWithIdentifierAndEntries(rowText, entries, &foundDoubleEntries_) ? 0
                                                                                                : 1;
}

void KvCImportCSVDataSource::beginDuplicateLookups(std::vector<QString> identifiers) {
  identifiersAhead_ = std::move(identifiers);
  std::optional<QSet<QString>> wanted;
  // An empty list leaves the index unlimited. A list holding only empty identifiers limits it to
  // nothing, so the lookups go to the fetch.
  if (!identifiersAhead_.empty()) {
    wanted.emplace();
    wanted->reserve(qsizetype(identifiersAhead_.size()));
    for (const QString& identifier : identifiersAhead_)
      if (!identifier.isEmpty()) wanted->insert(identifier);
  }
  QHash<QString, QList<KvCDBasisEntry*>> index;
  auto add = [&index, &wanted](KvCDBasisEntry* entry) {
    if (!entry || entry->isDeleted()) return;
    QString identifier = entry->import_data_identifier();
    if (identifier.isEmpty() || (wanted && !wanted->contains(identifier))) return;
    index[std::move(identifier)].append(entry);
  };
  if (accountForImport_)
    for (KvCDDayBalance* day : accountForImport_->day_balances()) {
      if (!day || day->isDeleted()) continue;
      for (KvCDEntry* entry : day->entries()) {
        add(entry);
        if (entry)
          for (KvCDSplitEntry* split : entry->splits()) add(split);
      }
    }
  // Setting this optional is what switches determineExisting() over to the index, even when the
  // index turns out empty.
  entriesByIdentifier_ = std::move(index);
  indexedIdentifiers_ = std::move(wanted);
}

bool KvCImportCSVDataSource::checkEntryAtIndexForExisting(qint64 index) {
  if (!hasMarkArrays() || index >= rows_) return false;
  // A known mark is returned without determining it again, which would count the row's text a
  // second time.
  if (index >= 0 && existing_[size_t(index)] != -1) return existing_[size_t(index)] == 1;
  // Without a database the mark stays undetermined, so a later call can still find it.
  if (index < 0 || !openDatabaseManager_ || !openDatabaseManager_->managedObjectContext())
    return false;
  const int mark = determineExisting(index);
  // Stored before the manager is told to refresh, so that a request for this row during the
  // refresh finds the mark.
  existing_[size_t(index)] = static_cast<signed char>(mark);
  // While the import runs the settings sheet is closed: refreshing it for every row the
  // import determines would rebuild the whole table once per row.
  if (csvManager_ && !csvManager_->isImportRunning()) {
    csvManager_->updateErrorAndWarnings();
    csvManager_->prepareForUpdatingGUI(true);
  }
  return mark == 1;
}

bool KvCImportCSVDataSource::isRowAlreadyImportedDuringImport(qint64 index, bool duringImport) {
  if (!hasMarkArrays() || index < 0 || index >= rows_) return false;
  // Outside an import an undetermined row is not looked up and just counts as not imported.
  if (duringImport && existing_[size_t(index)] == -1) {
    // On the main thread the call is made directly, since a blocking queued call to one's own
    // thread would deadlock.
    if (QThread::currentThread() == QCoreApplication::instance()->thread() || !csvManager_)
      return checkEntryAtIndexForExisting(index);
    bool result = false;
    // Runs in the thread the manager lives in. Capturing the local result by reference works
    // because this thread waits until the call has finished, but it also means that thread must be
    // processing its events.
    QMetaObject::invokeMethod(
        csvManager_, [this, index, &result] { result = checkEntryAtIndexForExisting(index); },
        Qt::BlockingQueuedConnection);
    return result;
  }
  return existing_[size_t(index)] == 1;
}

// Pairs stored entries with equal rows one to one: the k-th row of a text counts as imported only
// while at least k stored entries carry that text. With two such entries and three equal rows, the
// first two give false (2 < 1, 2 < 2) and the third gives true (2 < 3).
bool KvCImportCSVDataSource::isMultipleEntryCorrectWithIdentifierAndEntries(
    const QString& rowText, const QList<KvCDBasisEntry*>& entries, QHash<QString, int>* counts) {
  qsizetype candidates = 0;
  for (KvCDBasisEntry* entry : entries) {
    const std::optional<QVariantMap> data =
        entry->importDataDictionaryForDataSource(QStringLiteral("csv_transaction"));
    // The identifier covers only date and amount, so different rows can share it; the stored row
    // text decides.
    if (data && data->value(QStringLiteral("originalDataString")).toString() == rowText)
      ++candidates;
  }
  if (candidates == 0) return true;
  // Texts without a stored match returned earlier and are never counted. Without a counts map each
  // call acts as the first occurrence, so a single match is enough.
  const int k = counts ? ++(*counts)[rowText] : 1;
  return candidates < k;
}

QList<KvCDBasisEntry*> KvCImportCSVDataSource::entriesWithImportIdentifierForAccount(
    kvp::ManagedObjectContext* context, const QString& identifier, const KvCDAccount* account) {
  QList<KvCDBasisEntry*> result;
  if (!context || identifier.isEmpty()) return result;
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("BasisEntry"));
  // The fetch selects by identifier alone; the account is compared afterwards on each object
  // found.
  request.setPredicate(
      kvp::Predicate::format(QStringLiteral("(import_data_identifier == %@)"), identifier));
  kvp::StoreError error;
  const std::optional<QList<kvp::ManagedObject*>> found =
      context->executeFetchRequest(request, &error);
  if (!found) {
    qWarning().noquote() << QStringLiteral("%1").arg(error.description());
    return result;
  }
  for (kvp::ManagedObject* object : *found) {
    auto* entry = dynamic_cast<KvCDBasisEntry*>(object);
    if (entry && KvCTransactionsManager::accountOf(entry) == account) result.append(entry);
  }
  return result;
}

// Both keys are left out when there is nothing to store, so a reader must expect either to be
// missing.
QVariantMap KvCImportCSVDataSource::settings() const {
  QVariantMap result;
  if (!encodingObjects_.empty()) {
    QVariantList list;
    for (const auto& encoding : encodingObjects_)
      list.append(QVariant::fromValue(kvp::ArchivableObject(encoding)));
    result.insert(QStringLiteral("CharacterEncodingsArray"), list);
  }
  if (encodingObject_)
    result.insert(QStringLiteral("CharacterEncoding"),
                  QVariant::fromValue(kvp::ArchivableObject(encodingObject_)));
  return result;
}

QVariantMap KvCImportCSVDataSource::importData() const {
  QVariantMap result;
  // The column count is the only key that is always present; the others appear only when they have
  // content.
  result.insert(QStringLiteral("ImportDataColumnsCount"), columns_);
  if (!dataArray_.isEmpty()) {
    QVariantList rows;
    rows.reserve(dataArray_.size());
    for (const QStringList& row : dataArray_) rows.append(row);
    result.insert(QStringLiteral("ImportDataArray"), rows);
  }
  if (!columnSelections_.isEmpty()) {
    QVariantList codes;
    for (const qint64 code : columnSelections_) codes.append(code);
    result.insert(QStringLiteral("ColumnSelections"), codes);
  }
  // Present only when true, unlike in checkForCorrectDefinitions(), which always inserts this key
  // with its value.
  if (valutaDateSet_ && !valutaDateCorrect_)
    result.insert(QStringLiteral("ValuteDateNotCorrect"), true);
  if (encodingObject_)
    result.insert(QStringLiteral("CharacterEncoding"),
                  QVariant::fromValue(kvp::ArchivableObject(encodingObject_)));
  return result;
}

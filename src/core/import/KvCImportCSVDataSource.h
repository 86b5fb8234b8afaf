#pragma once

#include "KvCImportEncodingObject.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>

#include <memory>
#include <optional>
#include <vector>

class KvCDAccount;
class KvCDBasisEntry;
class KvCImportCSVDataInterpreter;
class KvCImportCSVManager;
class KvCOpenDatabaseManager;

namespace kvp {
class ManagedObjectContext;
}

// One CSV file while the user prepares its import into one account: its bytes, their
// decoding, the separator, the field rows and row texts (the same index addresses both), the
// column code of every column, and three marks per row (valid, marked for import, imported
// before: -1 until determined, then 0 or 1).
//
// Lives on the main thread; the import thread of the controller reads rows and marks while
// the window is closed and has undetermined imported-before marks determined on the main
// thread. Not copyable.
class KvCImportCSVDataSource {
 public:
  // Reads nothing yet. `account` and `database` are not owned. `forScheme`: no encoding list
  // (the caller sets the encoding of a predefined scheme before loading).
  KvCImportCSVDataSource(const QUrl& file, KvCDAccount* account, KvCOpenDatabaseManager* database,
                         bool forScheme = false);
  ~KvCImportCSVDataSource();
  KvCImportCSVDataSource(const KvCImportCSVDataSource&) = delete;
  KvCImportCSVDataSource& operator=(const KvCImportCSVDataSource&) = delete;

  // Not owned.
  void setCsvManager(KvCImportCSVManager* manager) { csvManager_ = manager; }
  KvCImportCSVManager* csvManager() const { return csvManager_; }

  // ---- Loading. A file that cannot be read or decoded leaves no rows.
  void loadFile();
  void loadCSVFileAtURL(const QUrl& file);
  std::optional<QString> readFileToStringFromCSVData();
  void testAvailableEncodingsForCSVData();
  QChar findSeparatorCharInCSVString(const QString& text) const;
  // The separator an unquoted count picks (tab, colon, semicolon, else comma).
  static QChar detectSeparatorInText(const QString& text);

  // ---- Columns.
  qint64 columns() const { return columns_; }
  const QList<qint64>& columnSelections() const { return columnSelections_; }
  static std::optional<QList<qint64>> initialColumnSelectionForCount(qint64 count);
  void updateColumnSelections(const QList<qint64>& codes);
  void updateColumnDefinitions();
  void columnDefinitionsToInterpreter(KvCImportCSVDataInterpreter* interpreter) const;
  QVariantMap checkForCorrectDefinitions();
  void checkValutaDateDefinition();
  bool isValutaDateAtColumn(qint64 column) const;

  // ---- Rows. Indexes outside 0…rows-1 give nothing (or false).
  qint64 rows() const { return rows_; }
  const QList<QStringList>& dataArray() const { return dataArray_; }
  const QStringList& originalRowsArray() const { return originalRowsArray_; }
  std::optional<QStringList> rowArrayForIndex(qint64 index) const;
  std::optional<QString> originalRowStringForIndex(qint64 index) const;
  std::optional<QStringList> rowDataForRowString(const QString& text) const;
  bool isRowValid(qint64 index) const;
  bool isRowMarkedForImport(qint64 index) const;
  void rowsMarkedForImportWithinRangeChangedToState(qint64 location, qint64 length, bool state);
  void rowsMarkedForImportAtIndexesChangedToState(const QList<qint64>& indexes, bool state);
  void updateCheckedRows(const QList<bool>& flags);
  // Validates every row's date and proposes the first row's tick: a first row that reads as a
  // heading starts unticked, shown as such, unless the user has ticked or unticked it. Only the
  // row the user leaves unticked is a heading; every other row is imported or named.
  void validateRowsForImportWithInterpreter(const KvCImportCSVDataInterpreter* interpreter);

  // ---- Imported before. The mark is determined once per load (main thread); during an
  // import an undetermined mark is determined on the main thread while the caller waits.
  bool checkEntryAtIndexForExisting(qint64 index);
  bool isRowAlreadyImported(qint64 index) { return isRowAlreadyImportedDuringImport(index, false); }
  bool isRowAlreadyImportedDuringImport(qint64 index, bool duringImport);
  // -1 undetermined, 0 not imported before, 1 imported before; -1 outside the rows.
  int existingMark(qint64 index) const;
  // Between these (main thread) the marks are determined from one index of the account's
  // entries and splits by import identifier instead of a fetch per row: an import determines
  // the marks of all its rows at once. The index may only miss entries that something else
  // creates meanwhile (a candidate is tested again when looked up), so it is dropped at the end.
  // `identifiers` (import identifiers by row, made ahead by the import thread with
  // importIdentifierOfRow; an empty one is made when needed) limit the index to entries whose
  // identifier one of them is; another identifier is then looked up with a fetch.
  void beginDuplicateLookups(std::vector<QString> identifiers = {});
  void endDuplicateLookups() {
    entriesByIdentifier_.reset();
    indexedIdentifiers_.reset();
    identifiersAhead_.clear();
  }
  // The import identifier a row is tested with (its date and amount, inverted with the invert
  // option). Reads only the row and the interpreter: the import thread makes them ahead while
  // the main thread does not use the interpreter.
  QString importIdentifierOfRow(qint64 index) const;
  // Rows are tested with their amount inverted, as an import with the invert option stores
  // them. A change forgets the marks and counts determined so far.
  void setInvertAmountForDuplicates(bool invert);
  bool invertAmountForDuplicates() const { return invertForDuplicates_; }

  // The shared duplicate rule: false when the row text counts as imported before, given the
  // entries carrying the row's identifier in the target account; counts occurrences per text
  // in `counts`.
  static bool isMultipleEntryCorrectWithIdentifierAndEntries(const QString& rowText,
                                                             const QList<KvCDBasisEntry*>& entries,
                                                             QHash<QString, int>* counts);
  // The entries and splits of `account` whose import identifier is `identifier` (a fetch
  // error is logged and counts as none).
  static QList<KvCDBasisEntry*> entriesWithImportIdentifierForAccount(
      kvp::ManagedObjectContext* context, const QString& identifier, const KvCDAccount* account);

  // ---- For the import window.
  QVariantMap settings() const;
  QVariantMap importData() const;
  QChar separatorChar() const { return separatorChar_; }
  QChar originalSeparatorChar() const { return originalSeparatorChar_; }
  const KvCImportEncodingList& encodingObjects() const { return encodingObjects_; }
  const std::shared_ptr<KvCImportEncodingObject>& encodingObject() const { return encodingObject_; }
  void setEncodingObject(const std::shared_ptr<KvCImportEncodingObject>& encoding) {
    encodingObject_ = encoding;
  }
  bool hasMarkArrays() const { return !valid_.empty(); }
  bool valutaDateSet() const { return valutaDateSet_; }
  bool valutaDateCorrect() const { return valutaDateCorrect_; }

 private:
  bool inRows(qint64 index) const { return index >= 0 && index < rows_ && hasMarkArrays(); }
  int determineExisting(qint64 index);

  QUrl fileURL_;
  QByteArray csvFileData_;
  KvCImportEncodingList encodingObjects_;
  std::shared_ptr<KvCImportEncodingObject> encodingObject_;
  QChar separatorChar_;
  QChar originalSeparatorChar_;
  QList<QStringList> dataArray_;
  QStringList originalRowsArray_;
  qint64 rows_ = 0;
  qint64 columns_ = 0;
  QList<qint64> columnSelections_;
  std::vector<char> valid_;
  std::vector<char> checked_;
  // Whether the user ticked or unticked the first row: until then its tick is the sheet's
  // proposal (unticked where it reads as a heading), made again when the columns change.
  bool firstRowMarkTouched_ = false;
  std::vector<signed char> existing_;
  QHash<QString, int> foundDoubleEntries_;
  std::optional<QHash<QString, QList<KvCDBasisEntry*>>> entriesByIdentifier_;
  std::vector<QString> identifiersAhead_;
  // The identifiers the index is limited to; none while it holds every entry.
  std::optional<QSet<QString>> indexedIdentifiers_;
  // The first row of every row text.
  QHash<QString, qint64> firstRowOfText_;
  bool valutaDateSet_ = false;
  bool valutaDateCorrect_ = false;
  bool invertForDuplicates_ = false;
  KvCDAccount* accountForImport_;
  KvCOpenDatabaseManager* openDatabaseManager_;
  KvCImportCSVManager* csvManager_ = nullptr;
};

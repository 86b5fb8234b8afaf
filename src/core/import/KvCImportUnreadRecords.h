#pragma once

#include "KvError.h"

#include <QtCore/QList>
#include <QtCore/QString>

// The records of an imported file that could not be read and so were not imported, each with
// where it stands in the file and why: every file import tells them at its end instead of
// dropping them without a word. A plain value; one thread at a time.
class KvCImportUnreadRecords {
 public:
  struct Record {
    QString where;   // "Record 3 (line 12)", as the file's kind counts its records
    QString reason;  // "the amount “-1.000,00” cannot be read"
  };

  void add(const QString& where, const QString& reason) { records_.append({where, reason}); }
  // What became of the records that were read: `imported` were imported, `alreadyThere` were
  // left out as already in the account. Unset, the warning says the others were imported.
  void setOthers(qsizetype imported, qsizetype alreadyThere) {
    imported_ = imported;
    alreadyThere_ = alreadyThere;
  }
  qsizetype count() const { return records_.size(); }
  bool isEmpty() const { return records_.isEmpty(); }
  const QList<Record>& records() const { return records_; }

  // One line "where: reason" per record, the first `kShownRecords` of them, then one line with
  // the number of those left unnamed.
  QString listText() const;
  // The message for the import's end: a warning with the number of records not read, their
  // list and what became of the others; where every record was read, a note when none was
  // imported because each was already there, else none.
  KvErrorPtr warning() const;

  // The words every reader uses for where a record stands and why it was not read.
  static QString recordAtLine(qsizetype record, qsizetype line);
  static QString rowNumber(qsizetype row);
  static QString noDate();
  static QString unreadableDate(const QString& text);
  static QString noAmount();
  static QString unreadableAmount(const QString& text);
  static QString amountInAnotherCurrency(const QString& text, const QString& isoCode);
  // A word or sign beside the amount that belongs to no currency ("Nr. 5", "5 abc").
  static QString amountWithUnknownWord(const QString& text, const QString& isoCode);
  // A number with more digits after the decimal point than the currency's minor unit.
  static QString amountWithTooManyDecimals(const QString& text, const QString& isoCode,
                                           int decimals);
  static QString noDateOrAmount();

  static constexpr qsizetype kShownRecords = 20;

 private:
  QList<Record> records_;
  qsizetype imported_ = -1;  // -1: not told
  qsizetype alreadyThere_ = 0;
};

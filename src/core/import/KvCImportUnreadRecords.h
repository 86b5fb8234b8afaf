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
  qsizetype count() const { return records_.size(); }
  bool isEmpty() const { return records_.isEmpty(); }
  const QList<Record>& records() const { return records_; }

  // One line "where: reason" per record, the first `kShownRecords` of them, then one line with
  // the number of those left unnamed.
  QString listText() const;
  // The warning for the import's end: the number of records not read and their list; none
  // when every record was read.
  KvErrorPtr warning() const;

  // The words every reader uses for where a record stands and why it was not read.
  static QString recordAtLine(qsizetype record, qsizetype line);
  static QString rowNumber(qsizetype row);
  static QString noDate();
  static QString unreadableDate(const QString& text);
  static QString noAmount();
  static QString unreadableAmount(const QString& text);
  static QString noDateOrAmount();

  static constexpr qsizetype kShownRecords = 20;

 private:
  QList<Record> records_;
};

#pragma once

#include "KvError.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>

class KvCDAccount;
class KvCDEntry;
class KvCDateFormatter;
class KvCNumberFormatter;

// Writes transactions as a CSV text file (UTF-8, "," between fields, a line feed after each
// line): header lines naming the file, the program and time, the accounts and the period; the
// column titles; one line per transaction. The category, comment, check-number and account
// columns appear only when the exported transactions use them.
//
// It lives with the entity classes because it reads them. One manager per export; main
// thread (the entities belong to the main-thread context).
class KvCExportCSVManager {
 public:
  KvCExportCSVManager();

  // Writes the transactions to `url` (".csv" appended when the name has another extension)
  // in one atomic write. False with an error in `error` (chained) when the file cannot be
  // written or a transaction has no date or amount that can be written; false without error
  // for no URL or no transactions. True without writing when there is nothing to write.
  static bool exportEntriesToCSVURLError(const QList<KvCDEntry*>& entries, const QUrl& url,
                                         KvErrorPtr* error = nullptr);

  // The whole text; a transaction whose date or amount cannot be written is left out and
  // makes `failed` (when given) true.
  QString csvStringFromEntries(const QList<KvCDEntry*>& entries, bool* failed = nullptr);
  // The header lines of the last scan (title to end of header).
  QString fileHeaderString() const;
  QString standardColumnsHeaderString() const;
  // One line without its line end; none when the date or amount cannot be written.
  std::optional<QString> standardCSVRowStringOfEntry(const KvCDEntry* entry) const;
  // The field form of a value: quotes doubled; enclosed in quotes when it contains a quote,
  // the separator, a carriage return, a line feed or a tab; empty for no value.
  QString compatibleCSVStringOfString(const QString& value) const;

  // The label of an account in the export: title, else IBAN, else account number.
  static QString accountLabel(const KvCDAccount* account);

 private:
  KvCDateFormatter* m_dateFormatter;      // shared, not owned
  KvCNumberFormatter* m_numberFormatter;  // shared, not owned
  bool m_showCheckNumberColumn = false;
  bool m_showCommentColumn = false;
  bool m_showCategoryColumn = false;
  bool m_showAccountColumn = false;
  const QChar m_separator = u',';
  const QChar m_quote = u'"';
  QList<const KvCDAccount*> m_relevantAccounts;  // distinct, in order of first appearance
  QDateTime m_minDate, m_maxDate;
};

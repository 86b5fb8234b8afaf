/*
 * Turns a list of transactions into CSV text and saves it as a file. csvStringFromEntries first
 * scans the transactions for the columns, accounts and period they need, then builds the header,
 * the column titles and the rows from what it found. The header, title and row methods read that
 * scan state, so they give meaningful results only after a scan. The static export method runs all
 * this on a manager of its own and writes nothing unless every transaction could be turned into a
 * row.
 */
#include "KvCExportCSVManager.h"

#include "KvCDAccount.h"
#include "KvCDCategory.h"
#include "KvCDEntry.h"

#include "DateFormatter.h"
#include "KvCDateFormatter.h"
#include "KvCNumberFormatter.h"
#include "Localization.h"
#include "SystemError.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>

namespace {}  // namespace

KvCExportCSVManager::KvCExportCSVManager()
    : m_dateFormatter(KvCDateFormatter::standardDateFormatter()),
      m_numberFormatter(KvCNumberFormatter::standardNumberFormatter()) {}

// Falls through to the next value when one is empty, so the result can still be empty; a null
// account also gives an empty label.
QString KvCExportCSVManager::accountLabel(const KvCDAccount* account) {
  if (!account) return {};
  if (!account->title().isEmpty()) return account->title();
  if (!account->iban().isEmpty()) return account->iban();
  return account->account_id();
}

// For example, a,b becomes "a,b" and a"b becomes "a""b", while plain text is returned unchanged.
QString KvCExportCSVManager::compatibleCSVStringOfString(const QString& value) const {
  if (value.isEmpty()) return {};
  QString field = value;
  // Inner quotes are doubled before the field is enclosed; the other way round, the enclosing
  // quotes would be doubled too.
  field.replace(m_quote, QString(2, m_quote));
  // A quote inside a field is only read back as one when the field is enclosed.
  if (value.contains(m_separator) || value.contains(u'\r') || value.contains(u'\n') ||
      value.contains(u'\t') || value.contains(m_quote))
    field = m_quote + field + m_quote;
  return field;
}

QString KvCExportCSVManager::fileHeaderString() const {
  QString header = kvp::tr("_MEDIA_FILE_SPECIFIER_CSV_TITLE") + QStringLiteral("\n\n");

  // Name and version are used only as a pair; if either is empty, the fixed text replaces both.
  const QString name = QCoreApplication::applicationName();
  const QString version = QCoreApplication::applicationVersion();
  const QString application = name.isEmpty() || version.isEmpty()
                                  ? QStringLiteral("Kavaro 4")
                                  : QStringLiteral("%1 %2").arg(name, version);
  kvp::DateFormatter now;
  now.setDateStyle(kvp::DateFormatter::Style::Medium);
  now.setTimeStyle(kvp::DateFormatter::Style::Medium);
  // The filled-in sentence goes through the field form because a localised date can contain a
  // comma.
  header += compatibleCSVStringOfString(
      kvp::filledInOrder(kvp::tr("_EXPORT_BY_APPNAME_ON_DATE"),
                         {application, now.stringFromDate(QDateTime::currentDateTime())}));
  header += QStringLiteral("\n\n");

  QStringList labels;
  for (const KvCDAccount* account : m_relevantAccounts) {
    // An account without a label is left out of the line but still counts for the choice between
    // singular and plural below.
    const QString label = accountLabel(account);
    if (!label.isEmpty()) labels.append(label);
  }
  // The whole line is a single field: two labels are joined by ", ", which contains the separator,
  // so the line is then enclosed in quotes.
  header += compatibleCSVStringOfString(
      kvp::tr(m_relevantAccounts.size() < 2 ? "_ACCOUNT" : "_ACCOUNTS") + QStringLiteral(": ") +
      labels.join(QStringLiteral(", ")));
  // The scan sets both dates together, so the period is missing only when no transaction had a
  // valid date.
  if (m_minDate.isValid() && m_maxDate.isValid()) {
    header += QLatin1Char('\n');
    header += compatibleCSVStringOfString(kvp::filledInOrder(
        kvp::tr("_EXPORT_TIME_PERIOD_DATE_TO_DATE"),
        {m_dateFormatter->stringFromDate(m_minDate), m_dateFormatter->stringFromDate(m_maxDate)}));
  }
  header += QStringLiteral("\n\n");
  return header;
}

// The order of the titles and the flags that add them must match standardCSVRowStringOfEntry,
// otherwise titles stand above the wrong values.
QString KvCExportCSVManager::standardColumnsHeaderString() const {
  QStringList titles{kvp::tr("_ENTRY_DATE"), kvp::tr("_ENTRY_AMOUNT"), kvp::tr("_ENTRY_TITLE"),
                     kvp::tr("_BENEFICIARY_OR_ACCOUNT_OF")};
  if (m_showCategoryColumn) titles.append(kvp::tr("_CATEGORY"));
  if (m_showCommentColumn) titles.append(kvp::tr("_COMMENT"));
  if (m_showCheckNumberColumn) titles.append(kvp::tr("_CHECK_NUMBER"));
  if (m_showAccountColumn) titles.append(kvp::tr("_ACCOUNT"));
  return titles.join(m_separator);
}

std::optional<QString> KvCExportCSVManager::standardCSVRowStringOfEntry(
    const KvCDEntry* entry) const {
  if (!entry) return std::nullopt;
  const QString date = m_dateFormatter->stringFromDate(entry->date());
  // Read as a variant so that a missing amount can be told from zero: a null gives an empty text
  // and refuses the row, while 0 is formatted like any other number.
  const QVariant amountValue = entry->valueForKey(QStringLiteral("amount"));
  const QString amount =
      amountValue.isNull() ? QString()
                           : m_numberFormatter->stringFromNumber(amountValue.value<kvp::Decimal>());
  if (date.isEmpty() || amount.isEmpty()) return std::nullopt;
  QString row = date;
  row += m_separator;
  // The amount is enclosed without a test, since a formatted number such as 1,234.50 can contain
  // the separator.
  row += m_quote + amount + m_quote;
  row += m_separator;
  row += compatibleCSVStringOfString(entry->title());
  row += m_separator;
  row += compatibleCSVStringOfString(entry->transfer_partner_description());
  // An optional column that is on gets a field in every row, empty if need be, so that later
  // fields keep their position.
  if (m_showCategoryColumn) {
    const KvCDCategory* category = entry->category();
    row += m_separator + compatibleCSVStringOfString(category ? category->name() : QString());
  }
  if (m_showCommentColumn) row += m_separator + compatibleCSVStringOfString(entry->comment());
  if (m_showCheckNumberColumn)
    row += m_separator + compatibleCSVStringOfString(entry->check_number());
  if (m_showAccountColumn)
    row += m_separator + compatibleCSVStringOfString(accountLabel(entry->account()));
  return row;
}

// Works in two passes, because the columns and the header depend on all transactions and must be
// known before the first line is written.
QString KvCExportCSVManager::csvStringFromEntries(const QList<KvCDEntry*>& entries, bool* failed) {
  // The results of an earlier scan are cleared, so a second call on the same manager does not
  // inherit its columns, accounts or period.
  m_showCheckNumberColumn = m_showCommentColumn = m_showCategoryColumn = m_showAccountColumn =
      false;
  m_relevantAccounts.clear();
  m_minDate = m_maxDate = QDateTime();
  for (const KvCDEntry* entry : entries) {
    if (!entry->check_number().isEmpty()) m_showCheckNumberColumn = true;
    if (!entry->comment().isEmpty()) m_showCommentColumn = true;
    if (const KvCDCategory* category = entry->category(); category && !category->name().isEmpty())
      m_showCategoryColumn = true;
    const QDateTime date = entry->date();
    if (date.isValid()) {
      // The first valid date becomes both minimum and maximum; later ones only widen the range.
      // Dates of the 3rd, 1st and 7th give the 1st to the 7th.
      if (!m_minDate.isValid() || date < m_minDate) m_minDate = date;
      if (!m_maxDate.isValid() || date > m_maxDate) m_maxDate = date;
    }
    const KvCDAccount* account = entry->account();
    if (account && !m_relevantAccounts.contains(account)) m_relevantAccounts.append(account);
  }
  // With a single account the header already names it, so the column appears from two accounts on.
  // Transactions without an account do not count.
  m_showAccountColumn = m_relevantAccounts.size() > 1;

  QString text = fileHeaderString() + standardColumnsHeaderString() + QLatin1Char('\n');
  for (const KvCDEntry* entry : entries) {
    const std::optional<QString> row = standardCSVRowStringOfEntry(entry);
    if (!row) {
      // `failed` is only ever set to true here, so the caller must initialise it to false.
      if (failed) *failed = true;
      continue;
    }
    text += *row + QLatin1Char('\n');
  }
  return text;
}

bool KvCExportCSVManager::exportEntriesToCSVURLError(const QList<KvCDEntry*>& entries,
                                                     const QUrl& url, KvErrorPtr* error) {
  if (url.isEmpty() || entries.isEmpty()) return false;
  KvCExportCSVManager manager;
  bool failed = false;
  const QString text = manager.csvStringFromEntries(entries, &failed);
  // One unusable transaction fails the whole export. This is decided before the file is opened, so
  // an existing file stays as it was.
  if (failed) {
    KvError::chainError(
        error, KvError::errorWithTitleDescription(kvp::tr("_EXPORT_CSV_FAILED"),
                                                  kvp::tr("_EXPORT_ENTRY_WITHOUT_DATE_OR_AMOUNT")));
    return false;
  }
  if (text.isEmpty()) return true;
  QString path = url.toLocalFile();
  // The comparison ignores case: "list.CSV" is kept, while "list.txt" becomes "list.txt.csv".
  if (QFileInfo(path).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) != 0)
    path += QStringLiteral(".csv");
  QSaveFile file(path);
  const QByteArray data = text.toUtf8();
  // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
  // open, a short write or a failed commit leaves an old file intact. The size is compared in
  // UTF-8 bytes, not characters.
  if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
    KvError::chainError(error, KvError::errorWithNSError(kvp::SystemError::fromFileDevice(file)));
    return false;
  }
  return true;
}

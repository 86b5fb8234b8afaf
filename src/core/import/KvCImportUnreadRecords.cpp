#include "KvCImportUnreadRecords.h"

#include "LocalizedCount.h"

QString KvCImportUnreadRecords::listText() const {
  QStringList lines;
  for (qsizetype i = 0; i < records_.size() && i < kShownRecords; ++i)
    lines.append(
        kvp::tr("_IMPORT_RECORD_NOT_READ_LINE").arg(records_[i].where, records_[i].reason));
  if (const qsizetype more = records_.size() - kShownRecords; more > 0)
    lines.append(kvp::trCount("_IMPORT_RECORDS_NOT_READ_MORE", more).arg(more));
  return lines.join(u'\n');
}

KvErrorPtr KvCImportUnreadRecords::warning() const {
  if (records_.isEmpty()) {
    // A file imported a second time: saying nothing would look like a failure.
    if (imported_ != 0 || alreadyThere_ <= 0) return nullptr;
    return KvError::informationWithTitleDescription(
        kvp::tr("_IMPORT_ALL_ALREADY_THERE_TITLE"),
        kvp::trCount("_IMPORT_ALL_ALREADY_THERE_DESC", alreadyThere_).arg(alreadyThere_));
  }
  const qsizetype count = records_.size();
  QString description;
  if (imported_ < 0 || (imported_ > 0 && alreadyThere_ == 0))
    description = kvp::trCount("_IMPORT_RECORDS_NOT_READ_DESC", count).arg(count);
  else if (imported_ == 0 && alreadyThere_ == 0)
    description = kvp::trCount("_IMPORT_RECORDS_NOT_READ_DESC_NO_OTHERS", count).arg(count);
  else if (imported_ == 0)
    description = kvp::trCount("_IMPORT_RECORDS_NOT_READ_DESC_ALREADY_THERE", count).arg(count);
  else
    description = kvp::trCount("_IMPORT_RECORDS_NOT_READ_DESC_SOME_ALREADY_THERE", count)
                      .arg(count)
                      .arg(imported_)
                      .arg(alreadyThere_);
  return KvError::warningWithTitleDescription(kvp::trCount("_IMPORT_RECORDS_NOT_READ_TITLE", count),
                                              description + u'\n' + listText());
}

QString KvCImportUnreadRecords::recordAtLine(qsizetype record, qsizetype line) {
  return kvp::tr("_IMPORT_RECORD_AT_LINE").arg(record).arg(line);
}

QString KvCImportUnreadRecords::rowNumber(qsizetype row) {
  return kvp::tr("_IMPORT_ROW_NUMBER").arg(row);
}

QString KvCImportUnreadRecords::noDate() { return kvp::tr("_IMPORT_RECORD_NO_DATE"); }

QString KvCImportUnreadRecords::unreadableDate(const QString& text) {
  return kvp::tr("_IMPORT_RECORD_UNREADABLE_DATE").arg(text);
}

QString KvCImportUnreadRecords::noAmount() { return kvp::tr("_IMPORT_RECORD_NO_AMOUNT"); }

QString KvCImportUnreadRecords::unreadableAmount(const QString& text) {
  return kvp::tr("_IMPORT_RECORD_UNREADABLE_AMOUNT").arg(text);
}

QString KvCImportUnreadRecords::amountInAnotherCurrency(const QString& text,
                                                        const QString& isoCode) {
  return kvp::tr("_IMPORT_RECORD_AMOUNT_IN_ANOTHER_CURRENCY").arg(text, isoCode);
}

QString KvCImportUnreadRecords::amountWithUnknownWord(const QString& text, const QString& isoCode) {
  return kvp::tr("_IMPORT_RECORD_AMOUNT_UNKNOWN_WORD").arg(text, isoCode);
}

QString KvCImportUnreadRecords::amountWithTooManyDecimals(const QString& text,
                                                          const QString& isoCode, int decimals) {
  return kvp::tr("_IMPORT_RECORD_AMOUNT_TOO_MANY_DECIMALS").arg(text, isoCode).arg(decimals);
}

QString KvCImportUnreadRecords::noDateOrAmount() {
  return kvp::tr("_IMPORT_RECORD_NO_DATE_OR_AMOUNT");
}
